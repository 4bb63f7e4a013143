#include "post/engine/run/procedures_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "post/engine/language/checks.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/toolpath_records.h"

namespace {

using kvotest::begin_proc;
using kvotest::plain;
using kvotest::record;
using kvotest::tool_change;
using kvotest::toolpath_text;
using kvotest::warnings;

class ProceduresTools : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    set_post_dir((root.string() + "/").c_str());
    set_toolpath_dir((root.string() + "/").c_str());
    write("t.ex2", "STARTUP:\n  OUTPUT \"x\";\n");
    ASSERT_EQ(load_post("t", true), 1);
    context = engine().current_post;
    init_post_variables(context, false);
    reset_procedures_tools();
    load_machine_speeds(context);
  }
  void TearDown() override {
    set_tool_report_variables({});
    free_toolpath_index();
    EngineTest::TearDown();
  }
  void load_toolpath(const std::vector<std::string>& records) {
    write("T.KVO2", toolpath_text(records));
    ASSERT_EQ(load_toolpath_file("T", 0), 1);
  }
  // The records of the loaded toolpath with this block code, in file order.
  std::vector<record_ref> records_of(int32_t code) {
    std::vector<record_ref> found;
    for (record_ref r = tp_index().buffer; r && *r; r = next_record(r))
      if (record_code(r) == code) found.push_back(r);
    return found;
  }

  post_context* context = nullptr;
};

int32_t count_ending(const std::vector<std::string>& texts, const std::string& tail) {
  int32_t n = 0;
  for (const std::string& text : texts)
    n += text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  return n;
}

TEST_F(ProceduresTools, ProcedureKindsByName) {
  struct Case {
    const char* name;
    int32_t type;
  } cases[] = {{"pocket ", 1}, {"P ROFILE", 1}, {"MW_5X", 1}, {"Drill", 2}, {"connect", 3},
               {"DYNMC_MX", 3}, {"auto_drl", 4}, {"engrave", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    warnings().clear();
    set_text(SV_PROC_NAME, 0, c.name);
    derive_procedure_begin(context);
    EXPECT_EQ(get_int(SV_PROC_TYPE), c.type);
    // The warning names the procedure as the toolpath gives it.
    EXPECT_EQ(count_ending(warnings(), std::string("msg 1197: \"") + c.name + "\""), c.type == 0 ? 1 : 0);
  }
}

TEST_F(ProceduresTools, UcsFirstUse) {
  const struct {
    const char* name;
    int32_t first_use;
  } steps[] = {{"TOP", 1}, {"SIDE", 1}, {"top", 0}, {"SIDE", 0}, {"", 1}, {"", 0}};
  for (const auto& step : steps) {
    set_text(SV_PROC_UCSNAME, 0, step.name);
    derive_procedure_begin(context);
    EXPECT_EQ(get_int(SV_UCS_FIRST_USE), step.first_use) << step.name;
  }
  // A full list takes no further names: such a name is new every time.
  for (int32_t i = 3; i < max_ucs_names; ++i) {
    set_text(SV_PROC_UCSNAME, 0, ("U" + std::to_string(i)).c_str());
    derive_procedure_begin(context);
  }
  for (int32_t round = 0; round < 2; ++round) {
    set_text(SV_PROC_UCSNAME, 0, "LATE");
    derive_procedure_begin(context);
    EXPECT_EQ(get_int(SV_UCS_FIRST_USE), 1);
  }
}

TEST_F(ProceduresTools, ProcedureTolerance) {
  struct Case {
    const char* what;
    bool part_set;
    double part;
    bool contour_set;
    double contour;
    double expected;
  } cases[] = {
      {"neither", false, 0.1, false, 0.01, no_procedure_tolerance},
      {"part only", true, 0.1, false, 0.01, 0.1},
      {"smaller contour", true, 0.1, true, 0.01, 0.01},
      {"larger contour", true, 0.1, true, 0.5, 0.1},
      {"contour only", false, 0.1, true, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_number(SV_PART_TOL, 0, c.part);
    set_set_flag(SV_PART_TOL, 0, c.part_set);
    set_number(SV_CONT_TOL, 0, c.contour);
    set_set_flag(SV_CONT_TOL, 0, c.contour_set);
    derive_procedure_begin(context);
    EXPECT_DOUBLE_EQ(procedure_tolerance(), c.expected);
  }
}

TEST_F(ProceduresTools, ToolLengthHolderAndShank) {
  struct Case {
    const char* what;
    double hold_top1, hold_bot2, hold_top2, shank_bot, shank_top, diameter;
    double length;
    const char* holder;
    const char* shank;
  } cases[] = {
      {"no holder, no shank", 0, 0, 0, 0, 0, 10, 40, "No", "Standard"},
      {"two stages, the second by its bottom only", 20, 18, 0, 0, 0, 10, 45, "Yes", "Standard"},
      {"a top that rounds to 0 adds nothing", 0.0004, 0, 0, 0, 0, 10, 40, "No", "Standard"},
      {"narrow shank", 0, 0, 0, 6, 6, 10, 47, "No", "Narrow"},
      {"conic shank below the diameter", 0, 0, 0, 6, 8, 10, 47, "No", "Conic"},
      {"standard shank at the diameter", 0, 0, 0, 10, 10, 10, 47, "No", "Standard"},
      {"conic shank above the diameter", 0, 0, 0, 12, 14, 10, 47, "No", "Conic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_number(SV_CLEAR_LENG, 0, 40);
    set_number(SV_HOLD_TOP01, 0, c.hold_top1);
    set_number(SV_HOLD_TOT01, 0, 5);
    set_number(SV_HOLD_BOT02, 0, c.hold_bot2);
    set_number(SV_HOLD_TOP02, 0, c.hold_top2);
    set_number(SV_HOLD_TOT02, 0, 3);
    set_number(SV_SHANK_BOT, 0, c.shank_bot);
    set_number(SV_SHANK_TOP, 0, c.shank_top);
    set_number(SV_SHANK_TOT, 0, 7);
    set_number(SV_DIAMETER_, 0, c.diameter);
    derive_tool_change(context);
    EXPECT_DOUBLE_EQ(get_number(SV_TOOL_TOTAL_LENGTH, 0), c.length);
    EXPECT_STREQ(get_text(SV_HOLDER_YN, 0), c.holder);
    EXPECT_STREQ(get_text(SV_SHANK_TYPE, 0), c.shank);
  }
  EXPECT_EQ(get_int(SV_TOOL_CHANGES), 7);
  EXPECT_TRUE(tool_change_noted());
}

TEST_F(ProceduresTools, MotionTimes) {
  const double origin[3] = {0, 0, 0};
  const double x100[3] = {100, 0, 0};
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::function<void()> motion;
    double feed;
    double air;
  } cases[] = {
      {"rapid with default speeds: X is slower than 5 degrees of A",
       [] { set_number(SV_A_CURPOS, 0, 5); }, [&] { add_linear_motion_time(origin, x100, true); }, 0, 0.01},
      {"rapid at the machine's X speed", [&] { context->parameters[48].real_value = 5000; },
       [&] { add_linear_motion_time(origin, x100, true); }, 0, 0.02},
      {"rapid A at 2 turns a minute", [&] { context->parameters[51].real_value = 2; set_number(SV_A_CURPOS, 0, 72000); },
       [&] { add_linear_motion_time(origin, x100, true); }, 0, 100},
      {"rapid as feed", [&] { context->parameters[52].int_value = 1; context->parameters[53].real_value = 1000; },
       [&] { add_linear_motion_time(origin, x100, true); }, 0, 0.1},
      {"air feed wins over rapid as feed",
       [&] { context->parameters[52].int_value = 1; context->parameters[53].real_value = 1000; set_air_feed_value(2000);
             set_air_feed(true); },
       [&] { add_linear_motion_time(origin, x100, true); }, 0, 0.05},
      {"feed motion", [] { set_feed(200); }, [&] { add_linear_motion_time(origin, x100, false); }, 0.5, 0},
      {"feed motion without a feed", [] { set_feed(0); }, [&] { add_linear_motion_time(origin, x100, false); }, 0, 0},
      {"quarter circle of radius 10",
       [] { set_feed(100); set_number(SV_ARC_ANG, 0, -90); set_number(SV_RADIUS_, 0, 10); },
       [] { add_circular_motion_time(); }, 5 * M_PI / 100, 0},
      {"drill cycle",
       [] { set_feed(150); set_number(SV_CYC_DZINIT, 0, 10); set_number(SV_CYC_CLEAR, 0, 2); set_number(SV_CYC_DEPTH, 0, 12); },
       [] { add_cycle_time(); }, 14 * 1.2 / 150, 30.0 / 10000},
      {"tool change", [] { set_number(SV_TOOLCHANGE_TIME, 0, 30); }, [&] { derive_tool_change(context); }, 0, 0.5},
      {"rapid from cycle to cycle ignores the angles", [] { set_number(SV_A_CURPOS, 0, 500); },
       [&] { add_rapid_time(origin, x100); }, 0, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    init_post_variables(context, false);
    for (int32_t p : {48, 49, 50, 51, 52, 53, 170}) context->parameters[p] = definition_parameter{};
    reset_procedures_tools();
    c.setup();
    load_machine_speeds(context);
    start_procedure_times();
    c.motion();
    EXPECT_NEAR(current_feed_time(), c.feed, 1e-12);
    EXPECT_NEAR(current_air_time(), c.air, 1e-12);
  }
}

TEST_F(ProceduresTools, TimesArePublishedPerProcedureAndForTheTape) {
  start_procedure_times();
  EXPECT_STREQ(get_text(SV_FEED_TIME, 0), "00:00:00");
  add_times(90.5, 0.5);
  // A subroutine body counts apart and puts the procedure's times back.
  push_times();
  add_times(3, 0);
  EXPECT_DOUBLE_EQ(current_feed_time(), 3);
  pop_times();
  derive_procedure_end(context, nullptr);
  EXPECT_STREQ(get_text(SV_FEED_TIME, 0), "01:30:30");
  EXPECT_STREQ(get_text(SV_AIR_TIME, 0), "00:00:30");
  EXPECT_STREQ(get_text(SV_TOTAL_TIME, 0), "01:31:00");
  start_procedure_times();
  add_times(10, 0);
  derive_procedure_end(context, nullptr);
  derive_tape_end(context);
  EXPECT_STREQ(get_text(SV_FEED_TIME, 0), "01:40:30");
  EXPECT_STREQ(get_text(SV_TOTAL_TIME, 0), "01:41:00");
}

TEST_F(ProceduresTools, ExtentsPerProcedureAndForTheRun) {
  set_number(SV_MINMAX_VS_MACH, 0, 0);
  const double a[3] = {1, -2, 3};
  const double b[3] = {-4, 5, 0};
  const double local[3] = {10, 10, 10};
  widen_extents(a, local);
  widen_extents(b, local);
  widen_angle_extents(0, 30);
  widen_angle_extents(-15, 30);
  derive_procedure_end(context, nullptr);
  const int32_t names[] = {SV_X_MIN, SV_Y_MIN, SV_Z_MIN, SV_X_MAX, SV_Y_MAX, SV_Z_MAX, SV_A_MIN, SV_A_MAX,
                           SV_B_MIN, SV_B_MAX, SV_PROC_X_MIN, SV_PROC_Z_MAX};
  const double first[] = {-4, -2, 0, 1, 5, 3, -15, 0, 30, 30, 10, 10};
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_DOUBLE_EQ(get_number(names[i], 0), first[i]) << get_name(names[i]);

  const double c[3] = {7, 0, -1};
  widen_extents(c, c);
  derive_procedure_end(context, nullptr);
  EXPECT_DOUBLE_EQ(get_number(SV_X_MIN, 0), 7);  // a procedure's own extents
  EXPECT_DOUBLE_EQ(get_number(SV_PROC_X_MIN, 0), 7);
  derive_tape_end(context);
  const double run[] = {-4, -2, -1, 7, 5, 3, -15, 0, 30, 30};
  for (size_t i = 0; i < std::size(run); ++i) EXPECT_DOUBLE_EQ(get_number(names[i], 0), run[i]) << get_name(names[i]);
}

TEST_F(ProceduresTools, OutputUnitFactor) {
  struct Case {
    const char* what;
    int32_t units;
    const char* pfm_units;
    double factor;
  } cases[] = {
      {"millimetres", 1, "INCH", 1.0},
      {"millimetres to inches", 2, "MM", output_inch_factor},
      {"the post's own factor", 3, "MM", 0.5},
      {"by the toolpath: inch", 0, "inch", output_inch_factor},
      {"by the toolpath: anything else", 0, "MM", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    free_toolpath_index();
    load_toolpath({record(BLOCK_BEGINNING_OF_TAPE, 0, {{SV_BLOCK_NUM, "1"}, {SV_PFM_UNITS, std::string("\"") + c.pfm_units}}),
                   plain(BLOCK_END_OF_TAPE, 2)});
    context->parameters[177].int_value = c.units;
    context->parameters[8].real_value = 0.5;
    set_output_unit_factor(context);
    EXPECT_DOUBLE_EQ(get_number(SV_FACTOR_, 0), c.factor);
    EXPECT_DOUBLE_EQ(unit_factor(), c.factor);
    set_unit_factor(1.0);
  }
}

TEST_F(ProceduresTools, ToolUsageAndToolQueries) {
  load_toolpath({plain(BLOCK_BEGINNING_OF_TAPE, 1), plain(BLOCK_BEGINNING_OF_TLPATH, 2), begin_proc(3, 11),
                 tool_change(4, 1), plain(BLOCK_END_OF_PROC, 5), begin_proc(6, 12), tool_change(7, 2),
                 plain(BLOCK_END_OF_PROC, 8), begin_proc(9, 13), tool_change(10, 1), plain(BLOCK_END_OF_PROC, 11),
                 begin_proc(12, 14), tool_change(13, 1), plain(BLOCK_END_OF_PROC, 14), plain(BLOCK_END_OF_TOOLPATH, 15),
                 plain(BLOCK_END_OF_TAPE, 16)});
  std::vector<record_ref> tools = records_of(BLOCK_TOOL_CHANGE);
  ASSERT_EQ(tools.size(), 4u);
  reset_index_for_run();
  set_tool_references(tools.front(), tools.back());

  // Qualifiers: the record's own, then first, last, a further tool part, none.
  EXPECT_EQ(tool_change_qualifier(tools[1], 4, true), 4);
  EXPECT_EQ(tool_change_qualifier(tools[0], 0, true), TOOL_CHANGE_FIRST);
  EXPECT_EQ(tool_change_qualifier(tools[3], 0, true), TOOL_CHANGE_LAST);
  EXPECT_EQ(tool_change_qualifier(tools[1], 0, true), TOOL_CHANGE_MULTITOOL);
  EXPECT_EQ(tool_change_qualifier(tools[1], 0, false), TOOL_CHANGE_PLAIN);

  // The queries read the references' fields; none without a reference.
  double number = 0;
  char text[max_text_length + 1] = "";
  set_next_group_tool(nullptr);
  EXPECT_EQ(tool_record_value(KW_NEXT_TOOL, SV_TOOL_NUM, &number, text), 1);
  EXPECT_EQ(number, 1);  // no next group: the first tool change
  set_next_group_tool(tools[1]);
  EXPECT_EQ(tool_record_value(KW_NEXT_TOOL, SV_TOOL_NUM, &number, text), 1);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(tool_record_value(KW_LAST_TOOL, SV_TOOL_NAME, &number, text), 1);
  EXPECT_STREQ(text, "T");
  EXPECT_EQ(tool_record_value(KW_FIRST_TOOL, SV_DIAMETER_, &number, text), 1);
  EXPECT_EQ(number, 0);  // a field the record leaves empty
  EXPECT_EQ(tool_record_value(KW_NEXT_PROC_TOOL, SV_TOOL_NUM, &number, text), 0);

  // Three procedures with tool 1 and a label from the procedure-identifier variable.
  int32_t label = add_report_variable("PROC_LABEL", 0);
  ASSERT_GE(label, 0);
  tool_report_variables report;
  report.procedure_uid = label;
  set_tool_report_variables(report);
  const char* labels[] = {"Face", "Pocket", "Rest"};
  int32_t next_label = 0;
  for (record_ref tool : tools) {
    ASSERT_EQ(use_tool(tool), 1);
    set_number(SV_TOOL_NUM, 0, get_record_field(tool, SV_TOOL_NUM, BLOCK_TOOL_CHANGE));
    bool first_tool = get_int(SV_TOOL_NUM) == 1;
    set_text(label, 0, first_tool ? labels[next_label++] : "Other");
    start_procedure_times();
    add_times(first_tool ? 1 : 5, 0);
    derive_procedure_end(context, nullptr);
  }
  EXPECT_EQ(get_int(SV_TOOL_PROCS), 3);
  EXPECT_EQ(get_int(SV_TOOL_CNT), 1);
  EXPECT_STREQ(get_text(SV_TOOL_PROCS_LIST, 0), "Face, Pocket, Rest, ");
  EXPECT_STREQ(get_text(SV_TOOL_FEED_TIME, 0), "00:03:00");
  derive_tape_end(context);
  EXPECT_EQ(get_int(SV_TOOL_CNT), 2);

  // A list that would pass 253 characters ends with "...".
  std::string long_label(120, 'L');
  for (int32_t i = 0; i < 2; ++i) {
    set_text(label, 0, long_label.c_str());
    derive_procedure_end(context, nullptr);
  }
  std::string list = get_text(SV_TOOL_PROCS_LIST, 0);
  EXPECT_EQ(list.size(), 256u);
  EXPECT_EQ(list.substr(253), "...");

  // References that outlive their toolpath read nothing (init files run between runs).
  free_toolpath_index();
  EXPECT_EQ(tool_record_value(KW_FIRST_TOOL, SV_TOOL_NUM, &number, text), 0);
}

TEST_F(ProceduresTools, EndOfProcedureSwitchesTheCoolantOff) {
  set_text(SV_CODE_FLOOD_OFF, 0, "M09");
  set_text(SV_CODE_THROUGH_OFF, 0, "M89");
  set_text(SV_MCH_COOL, 0, "M08");
  struct Case {
    int32_t state;
    const char* code;
  } cases[] = {{1, "M08"}, {2, "M09"}, {5, "M89"}};
  for (const Case& c : cases) {
    int32_t state = c.state;
    derive_procedure_end(context, &state);
    EXPECT_EQ(state, 1);
    EXPECT_STREQ(get_text(SV_MCH_COOL, 0), c.code) << c.state;
  }
}

TEST_F(ProceduresTools, ClearanceAndCompensationOfTheReportSettings) {
  load_toolpath({plain(BLOCK_BEGINNING_OF_TAPE, 1), plain(BLOCK_BEGINNING_OF_TLPATH, 2), begin_proc(3, 11),
                 tool_change(4, 1), plain(BLOCK_END_OF_PROC, 5), plain(BLOCK_END_OF_TOOLPATH, 6),
                 plain(BLOCK_END_OF_TAPE, 7)});
  reset_index_for_run();
  ASSERT_EQ(use_tool(records_of(BLOCK_TOOL_CHANGE)[0]), 1);
  set_number(SV_TOOL_NUM, 0, 1);
  tool_report_variables report;
  report.min_clearance = add_report_variable("MIN_CLEAR", 1);
  report.limit_by_holder = add_report_variable("BY_HOLDER", 0);
  report.compensation_2d3d = add_report_variable("COMP", 6);
  set_tool_report_variables(report);
  set_number(SV_CLEAR_LENG, 0, 40);
  struct Step {
    const char* by_holder;
    double min_clearance;
    double compensation;
    double length;
    const char* check;
    const char* comp;
  } steps[] = {
      {"no", 25, 0, 25, "Yes", "No"},
      {"YES", 10, 0, 40, "Yes", "No"},
      {"no", 30, 1, 40, "Yes", "Yes"},  // smaller: the tool keeps the larger
      {"no", -1, 0, 40, "No", "Yes"},   // a negative clearance clears the check for good
  };
  for (const Step& s : steps) {
    set_text(report.limit_by_holder, 0, s.by_holder);
    set_number(report.min_clearance, 0, s.min_clearance);
    set_number(report.compensation_2d3d, 0, s.compensation);
    derive_procedure_end(context, nullptr);
    EXPECT_DOUBLE_EQ(get_number(SV_TOOL_MIN_CLR_LEN, 0), s.length);
    EXPECT_STREQ(get_text(SV_TOOL_MIN_CLR_LEN_CHECK, 0), s.check);
    EXPECT_STREQ(get_text(SV_TOOL_COMP_2D3D, 0), s.comp);
  }
}

}  // namespace
