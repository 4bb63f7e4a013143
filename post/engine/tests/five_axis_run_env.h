#pragma once
// Runs of small 5-axis posts over toolpaths written in the test: a fork head (C about Z, B about
// Y, the head compensated by the control) whose blocks write short marks, and record builders for
// 5-axis procedures.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/toolpath_records.h"

namespace fiveaxistest {

namespace fs = std::filesystem;

// The parts of the fork-head post a test chooses.
struct post_parts {
  std::string declarations;  // scenarios and further declarations
  std::string startup;       // after DEFINE_MACHINE
  std::string connect;       // at the start of BEGINNING OF CONNECT
  std::string blocks;        // further blocks
  // The rotary axes written only when A_CURPOS and B_CURPOS are set (by default always).
  bool rotary_when_set = false;
};

inline std::string fork_post(const post_parts& parts) {
  return "FORMAT (ANGLES) C_OUT B_OUT;\n"
         "FORMAT (CHARACTER) KIND;\n"
         "MODAL X_CURPOS Y_CURPOS Z_CURPOS C_OUT B_OUT;\n" +
         parts.declarations +
         "KVO_PROCDEF AXES;\n"
         "  C_OUT = A_CURPOS;\n  B_OUT = B_CURPOS;\n"
         "  IF_SET (X_CURPOS)\n    OUTPUT \" X\" X_CURPOS;\n  END_IF;\n"
         "  IF_SET (Y_CURPOS)\n    OUTPUT \" Y\" Y_CURPOS;\n  END_IF;\n"
         "  IF_SET (Z_CURPOS)\n    OUTPUT \" Z\" Z_CURPOS;\n  END_IF;\n" +
         (parts.rotary_when_set ? "  IF_SET (B_CURPOS)\n" : "  IF_SET (B_OUT)\n") +
         "    OUTPUT \" B\" B_OUT;\n  END_IF;\n" +
         (parts.rotary_when_set ? "  IF_SET (A_CURPOS)\n" : "  IF_SET (C_OUT)\n") +
         "    OUTPUT \" C\" C_OUT;\n  END_IF;\n"
         "STARTUP:\n"
         "  M5_TOOL_K = 1;\n  M5_A_MIN_ANG = -360;\n  M5_A_MAX_ANG = 360;\n"
         "  M5_B_MIN_ANG = -110;\n  M5_B_MAX_ANG = 110;\n  M5_RTCP_HEAD = 1;\n"
         "  DEFINE_MACHINE HEAD_HEAD AX5_PZ AX5_PY;\n"
         "  Z_SAFE_POS = 100;\n  X5_FEED_MAX_ALPHA = 5;\n  X5_FEED_MAX_BETA = 5;\n  X5_FEED_BY_TOL = 0;\n" +
         parts.startup +
         "BEGINNING OF CONNECT:\n" + parts.connect +
         "  KIND = CON_SCENARIO;\n  OUTPUT \"BOC \" KIND \\J;\n"
         "END OF CONNECT:\n  OUTPUT \"EOC\" \\J;\n"
         "CONNECT IN PLACE:\n  OUTPUT \"INPLACE\" \\J;\n"
         "SET UCS: u1:\n  OUTPUT \"UCS \" CONTROL_STRING \\J;\n"
         "MACHINE CONTROL: m1:\n  OUTPUT \"MC \" CONTROL_NUM_1 \\J;\n"
         "MOVE TO SAFE:\n  OUTPUT \"SAFE \" ACTION_SAFE_AXES \\J;\n"
         "LINEAR MOTION:\n  OUTPUT \"L\";\n  KVO_CALLPROC AXES ();\n  OUTPUT \\J;\n"
         "LINEAR MOTION: fast:\n  OUTPUT \"R\";\n  KVO_CALLPROC AXES ();\n  OUTPUT \\J;\n" +
         parts.blocks;
}

inline std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// A LINEAR MOTION with a tool axis; rapid ones are "fast" records.
inline std::string motion5(int32_t block, double x, double y, double z, double i, double j, double k,
                           bool rapid = false) {
  return kvotest::record(BLOCK_LINEAR_MOTION, rapid ? 3 : 0,
                         {{SV_BLOCK_NUM, std::to_string(block)},
                          {SV_LIN_MOV, rapid ? "\"1" : "\"2"},
                          {SV_X_CURPOS, number(x)},
                          {SV_Y_CURPOS, number(y)},
                          {SV_Z_CURPOS, number(z)},
                          {SV_I_CURPOS, number(i)},
                          {SV_J_CURPOS, number(j)},
                          {SV_K_CURPOS, number(k)}});
}

inline std::string proc5(int32_t block, int32_t uid, const char* name = "CURVE_MX") {
  return kvotest::record(BLOCK_BEGINNING_OF_PROC, 0,
                         {{SV_BLOCK_NUM, std::to_string(block)},
                          {SV_AXIS_NUM, "5"},
                          {SV_PROC_NAME, std::string("\"") + name},
                          {SV_PROC_UID, std::to_string(uid)},
                          {SV_PRC_REFID, std::to_string(uid)},
                          {SV_PRC_INACTV, "0"}});
}

inline std::string feed(int32_t block, double value) {
  return kvotest::record(BLOCK_FEED, 0, {{SV_BLOCK_NUM, std::to_string(block)}, {SV_MCH_FEED, number(value)}});
}

// One 5-axis procedure through points that share a tool axis: a rapid approach, feed motions and
// no retract.
struct face {
  double axis[3];
  std::vector<std::vector<double>> points;  // x, y, z
  double approach = 10;
};

inline std::vector<std::string> tape_of(const std::vector<face>& faces) {
  std::vector<std::string> records = {kvotest::plain(BLOCK_BEGINNING_OF_TAPE, 1),
                                      kvotest::record(BLOCK_BEGINNING_OF_TLPATH, 0,
                                                      {{SV_BLOCK_NUM, "2"}, {SV_TP_NAME, "\"faces"}})};
  int32_t block = 3;
  for (size_t n = 0; n < faces.size(); ++n) {
    const face& f = faces[n];
    records.push_back(proc5(block++, 100 + static_cast<int32_t>(n)));
    records.push_back(feed(block++, 100));
    const std::vector<double>& p0 = f.points.front();
    records.push_back(motion5(block++, p0[0] + f.approach * f.axis[0], p0[1] + f.approach * f.axis[1],
                              p0[2] + f.approach * f.axis[2], f.axis[0], f.axis[1], f.axis[2], true));
    for (const std::vector<double>& p : f.points)
      records.push_back(motion5(block++, p[0], p[1], p[2], f.axis[0], f.axis[1], f.axis[2]));
    records.push_back(kvotest::plain(BLOCK_END_OF_PROC, block++));
  }
  records.push_back(kvotest::plain(BLOCK_END_OF_TOOLPATH, block++));
  records.push_back(kvotest::plain(BLOCK_END_OF_TAPE, block++));
  return records;
}

class FiveAxisPostTest : public kvotest::RunFolderTest {
 protected:
  int32_t run() {
    std::snprintf(output_name, sizeof output_name, "NC");
    kvotest::runtime_errors().clear();
    return run_post(nullptr, output_name, nullptr, nullptr, 0.01, 0);
  }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::istringstream in(read((root / "out" / "NC").string()));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) out.push_back(line);
    }
    return out;
  }
  // The lines between the n-th (from 0) "BOC" line and its "EOC".
  std::vector<std::string> connection(size_t n) {
    std::vector<std::string> all = lines(), inside;
    size_t seen = 0;
    bool in = false;
    for (const std::string& line : all) {
      if (line.rfind("BOC", 0) == 0) {
        in = seen++ == n;
        continue;
      }
      if (line == "EOC") in = false;
      if (in) inside.push_back(line);
    }
    return inside;
  }
  static size_t count(const std::vector<std::string>& lines, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& line : lines)
      if (line.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  static bool reported(const std::string& text) {
    for (const std::string& error : kvotest::runtime_errors())
      if (error.find(text) != std::string::npos) return true;
    return false;
  }

  char output_name[run_name_size] = {};
};

}  // namespace fiveaxistest
