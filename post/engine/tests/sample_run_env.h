#pragma once
// A run of a post over a toolpath in a private folder: posts/, toolpaths/ and out/ under the test's
// temporary root, a post of the test's own (with a sample's numbered definition file) or a sample
// post, and the files the run wrote.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "post/engine/language/variables.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/toolpath_records.h"

namespace kvotest {

class SampleRunTest : public RunFolderTest {
 protected:
  // A post of the test's own with the numbered definition file of a sample post.
  ::testing::AssertionResult load(const std::string& source, const char* definition = "MILL3X_SUBS") {
    return RunFolderTest::load(source, definition);
  }
  int32_t run(const char* name = "NC") {
    std::filesystem::remove_all(root / "out");
    std::filesystem::create_directories(root / "out");
    runtime_errors().clear();
    messages().clear();
    char output_name[run_name_size] = {};
    std::snprintf(output_name, sizeof output_name, "%s", name);
    return run_post(nullptr, output_name, nullptr, nullptr, 0.01, 0);
  }
  // A file of the run with its CR LF line ends made LF.
  std::string output(const std::string& name) {
    std::string text = read((root / "out" / name).string());
    std::erase(text, '\r');
    return text;
  }
  bool written(const std::string& name) { return std::filesystem::exists(root / "out" / name); }
  // All run-time errors and messages in one text, for looking up message numbers.
  static std::string reported() {
    std::string text;
    for (const std::string& line : runtime_errors()) text += line + "\n";
    for (const std::string& line : messages()) text += line + "\n";
    for (const std::string& line : warnings()) text += line + "\n";
    return text;
  }
};

// A LINEAR MOTION record; z may be empty for none.
inline std::string line_to(int32_t block, const std::string& x, const std::string& y, const std::string& z, bool rapid = false) {
  return record(BLOCK_LINEAR_MOTION, rapid ? 3 : 0,
                {{SV_BLOCK_NUM, std::to_string(block)}, {SV_LIN_MOV, rapid ? "\"1" : "\"2"}, {SV_X_CURPOS, x},
                 {SV_Y_CURPOS, y}, {SV_Z_CURPOS, z}});
}

inline std::string procedure_begin(int32_t block, int32_t uid, const char* name, int32_t axes = 3, int32_t refid = -1) {
  return record(BLOCK_BEGINNING_OF_PROC, 0,
                {{SV_BLOCK_NUM, std::to_string(block)}, {SV_AXIS_NUM, std::to_string(axes)},
                 {SV_PROC_NAME, std::string("\"") + name}, {SV_EL_PRNAME1, std::string("\"") + name},
                 {SV_PROC_UID, std::to_string(uid)}, {SV_PRC_REFID, std::to_string(refid < 0 ? uid : refid)},
                 {SV_PRC_INACTV, "0"}});
}

inline std::string subroutine_call(int32_t block, int32_t number, const std::string& layer) {
  return record(BLOCK_SUBROUTINE_CALL, 0,
                {{SV_BLOCK_NUM, std::to_string(block)}, {SV_LAYER_Z, layer}, {SV_NUM_LAYERS, "5"},
                 {SV_SUB_NUMBER, std::to_string(number)}});
}

}  // namespace kvotest
