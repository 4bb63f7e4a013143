#include "post/engine/run/toolpath_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "post/engine/geometry/frames.h"
#include "post/engine/language/variables.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/toolpath_records.h"

namespace {

using kvotest::begin_proc;
using kvotest::motion;
using kvotest::plain;
using kvotest::proc_ref;
using kvotest::proc_trans;
using kvotest::record;
using kvotest::runtime_errors;
using kvotest::tool_change;
using kvotest::toolpath_text;

namespace fs = std::filesystem;

int32_t block(record_ref r) { return r ? get_record_field(r, SV_BLOCK_NUM, record_code(r)) : 0; }

std::string blocks(const tool_change_node* list) {
  std::string text;
  for (; list; list = list->next) text += (text.empty() ? "" : " ") + std::to_string(block(list->record));
  return text;
}

// The index and the run list as text: records by their BLOCK_NUM, procedures by PROC_UID and part.
std::string dump() {
  const toolpath_index& index = tp_index();
  std::string out;
  char line[512];
  for (const toolpath_node* tp = index.first_toolpath; tp; tp = tp->next) {
    std::snprintf(line, sizeof line, "toolpath %d-%d\n", block(tp->begin), block(tp->end));
    out += line;
    for (const procedure_node* p = tp->first_procedure; p; p = p->next) {
      std::string refs;
      for (const reference_node* r = p->first_reference; r; r = r->next) refs += " " + std::to_string(r->procedure->proc_uid);
      std::snprintf(line, sizeof line,
                    "  proc %d.%d %d-%d start %d tools [%s] after-motion %d axis-change %d axes %d origin %d feed %d "
                    "coolant %d spin %d next-tool [%s] inactive %d referenced %d transformed %d array %d copies %d "
                    "refs [%s] count %d\n",
                    p->proc_uid, p->part_number, block(p->begin), block(p->end), block(p->start),
                    blocks(p->first_tool_change).c_str(), p->tool_change_after_motion, block(p->axis_change),
                    p->axis_count, block(p->origin), block(p->feed), block(p->coolant), block(p->spin),
                    blocks(p->next_tool).c_str(), p->prc_inactv, p->referenced, p->transformed, p->array, p->copies,
                    refs.c_str(), p->reference_count);
      out += line;
    }
  }
  for (const subroutine_node* s = index.first_subroutine; s; s = s->next) {
    std::snprintf(line, sizeof line, "sub %d %d-%d\n", s->identity, block(s->begin), block(s->end));
    out += line;
  }
  std::snprintf(line, sizeof line,
                "records %d in-subs %d toolpaths %d procedures %d copies %d transformed %d max-motions %d "
                "max-calls %d max-sub %d\n",
                index.record_count, index.subroutine_record_count, index.toolpath_count, index.procedure_count,
                index.transformed_copies, index.has_transformations, index.max_procedure_motions,
                index.max_procedure_sub_calls, index.max_subroutine_length);
  out += line;
  for (const run_entry& e : index.run_list) {
    if (e.kind == RUN_PROCEDURE || e.kind == RUN_TRANSFORMED) {
      std::snprintf(line, sizeof line, "run %d proc %d.%d parent %d copy %d,%d tools-here %d origin-here %d next-group [%s] after-copy %d",
                    e.kind, e.procedure->proc_uid, e.procedure->part_number,
                    e.parent ? static_cast<int32_t>(e.parent - index.run_list.data()) : -1, e.copy_x, e.copy_y,
                    e.tool_changes_here, e.origin_changes_here, blocks(e.next_group_tool).c_str(), e.previous_was_copy);
      out += line;
      if (e.kind == RUN_TRANSFORMED) {
        std::snprintf(line, sizeof line, " array %d %dx%d", e.array, e.x_count, e.y_count);
        out += line;
      }
      out += "\n";
    } else {
      std::snprintf(line, sizeof line, "run %d%s\n", e.kind, e.toolpath ? (" toolpath " + std::to_string(block(e.toolpath->begin))).c_str() : "");
      out += line;
    }
  }
  return out;
}

class ToolpathIndex : public kvotest::ToolpathTest {
 protected:
  void load(const std::vector<std::string>& records) {
    write("T.KVO2", toolpath_text(records));
    ASSERT_EQ(load_toolpath_file("T", 0), 1);
  }
  // Procedure entries of the run list as "uid.part(x,y)".
  static std::vector<std::string> run_order() {
    std::vector<std::string> order;
    for (const run_entry& e : tp_index().run_list)
      if (e.kind == RUN_PROCEDURE || e.kind == RUN_TRANSFORMED)
        order.push_back(std::to_string(e.procedure->proc_uid) + "." + std::to_string(e.procedure->part_number) + "(" +
                        std::to_string(e.copy_x) + "," + std::to_string(e.copy_y) + ")");
    return order;
  }
  static std::vector<const procedure_node*> procedures() {
    std::vector<const procedure_node*> list;
    for (const toolpath_node* tp = tp_index().first_toolpath; tp; tp = tp->next)
      for (const procedure_node* p = tp->first_procedure; p; p = p->next) list.push_back(p);
    return list;
  }
};

TEST_F(ToolpathIndex, ToolChangesBeforeMotionSplitTheProcedure) {
  load({plain(BLOCK_BEGINNING_OF_TLPATH, 1), begin_proc(2, 10), plain(BLOCK_FEED, 3), tool_change(4, 1),
        plain(BLOCK_FEED, 5), plain(BLOCK_SPIN, 6), tool_change(7, 2), plain(BLOCK_COOLANT, 8), tool_change(9, 3),
        motion(10), plain(BLOCK_END_OF_PROC, 11), begin_proc(12, 20), motion(13), plain(BLOCK_END_OF_PROC, 14),
        plain(BLOCK_END_OF_TOOLPATH, 15)});
  std::vector<const procedure_node*> list = procedures();
  ASSERT_EQ(list.size(), 4u);
  struct Expect {
    int32_t uid, part, begin, end, start, tool;
  } expected[] = {
      {10, 0, 2, 5, 2, 4},
      {10, 2, 2, 8, 5, 7},
      {10, 3, 2, 11, 8, 9},
      {20, 0, 12, 14, 12, 0},
  };
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]->proc_uid, expected[i].uid) << i;
    EXPECT_EQ(list[i]->part_number, expected[i].part) << i;
    EXPECT_EQ(block(list[i]->begin), expected[i].begin) << i;
    EXPECT_EQ(block(list[i]->end), expected[i].end) << i;
    EXPECT_EQ(block(list[i]->start), expected[i].start) << i;
    EXPECT_EQ(blocks(list[i]->first_tool_change), expected[i].tool ? std::to_string(expected[i].tool) : "") << i;
  }
  EXPECT_EQ(tp_index().first_toolpath->last_procedure, list[3]);

  // Before a run: each part starts at its first motion, with what it found on the way.
  resolve_procedure_records();
  EXPECT_EQ(block(list[0]->start), 5);  // the next part's FEED ends the walk of the first
  EXPECT_EQ(block(list[1]->start), 8);
  EXPECT_EQ(block(list[2]->start), 10);
  EXPECT_EQ(block(list[0]->feed), 3);
  EXPECT_EQ(block(list[1]->feed), 5);
  EXPECT_EQ(block(list[1]->spin), 6);
  EXPECT_EQ(list[2]->feed, nullptr);  // a part does not inherit feed or spin
  EXPECT_EQ(block(list[2]->coolant), 8);
  EXPECT_EQ(block(list[3]->feed), 5);  // the procedure itself does
  EXPECT_EQ(block(list[3]->spin), 6);
  EXPECT_EQ(block(list[3]->coolant), 8);
  EXPECT_EQ(blocks(list[3]->first_tool_change), "9");  // the tool of the procedure before
}

TEST_F(ToolpathIndex, ToolChangeAfterAMotion) {
  load({plain(BLOCK_BEGINNING_OF_TLPATH, 1), begin_proc(2, 10), tool_change(3, 1), motion(4), plain(BLOCK_END_OF_PROC, 5),
        begin_proc(6, 20), motion(7), plain(BLOCK_FEED, 8), tool_change(9, 2), motion(10), plain(BLOCK_END_OF_PROC, 11),
        plain(BLOCK_END_OF_TOOLPATH, 12)});
  std::vector<const procedure_node*> list = procedures();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[1]->tool_change_after_motion);
  EXPECT_EQ(list[1]->first_tool_change, nullptr);
  EXPECT_EQ(block(list[1]->end), 8);
  EXPECT_EQ(list[2]->part_number, 2);
  EXPECT_EQ(block(list[2]->start), 8);
  resolve_procedure_records();
  EXPECT_EQ(blocks(list[1]->first_tool_change), "3");  // inherited at run time
  EXPECT_EQ(blocks(list[2]->first_tool_change), "9");
}

TEST_F(ToolpathIndex, RunListOfATransformation) {
  // Procedure 10 (PRC_REFID 1) repeated by procedure 30 in a 2 x 3 array; 20 is inactive.
  auto file = [](int32_t type) {
    return std::vector<std::string>{
        plain(BLOCK_BEGINNING_OF_TLPATH, 1), begin_proc(2, 10, 1), motion(3), plain(BLOCK_END_OF_PROC, 4),
        begin_proc(5, 20, 2, 1), motion(6), plain(BLOCK_END_OF_PROC, 7), begin_proc(8, 30, 3), proc_trans(9, type, 2, 3),
        proc_ref(10, 1), plain(BLOCK_END_OF_PROC, 11), plain(BLOCK_END_OF_TOOLPATH, 12)};
  };
  struct Case {
    int32_t type;
    int32_t mode;
    std::vector<std::string> order;
  } cases[] = {
      {1, 0, {"10.0(0,0)", "30.0(0,0)", "10.0(0,0)", "10.0(1,0)", "10.0(0,1)", "10.0(1,1)", "10.0(0,2)", "10.0(1,2)"}},
      {2, 0, {"10.0(0,0)", "30.0(0,0)", "10.0(0,0)", "10.0(0,1)", "10.0(0,2)", "10.0(1,0)", "10.0(1,1)", "10.0(1,2)"}},
      {1, 2, {"10.0(0,0)", "30.0(0,0)", "10.0(0,0)"}},  // TR_USE_LOOPS: one pass
      {0, 0, {"10.0(0,0)", "30.0(0,0)", "10.0(0,0)"}},  // TR_SIMPLE
  };
  for (const Case& c : cases) {
    load(file(c.type));
    set_number(SV_TRANSF_MODE, 0, c.mode);
    resolve_procedure_records();
    ASSERT_EQ(build_run_list(), 1);
    EXPECT_EQ(run_order(), c.order) << c.type << " " << c.mode;
    const std::vector<run_entry>& list = tp_index().run_list;
    EXPECT_EQ(list.front().kind, RUN_TOOLPATH_START);
    EXPECT_EQ(list.back().kind, RUN_END);
    EXPECT_EQ(list[list.size() - 2].kind, RUN_TOOLPATH_END);
    EXPECT_EQ(list[2].kind, RUN_TRANSFORMED);
    EXPECT_EQ(list[3].parent, &list[2]);
    EXPECT_TRUE(list[3].origin_changes_here);  // every copy sets its origin
    EXPECT_FALSE(list[3].previous_was_copy);
    if (c.order.size() > 3) {
      EXPECT_TRUE(list[4].previous_was_copy);
    }
  }
}

TEST_F(ToolpathIndex, ARunListThatCannotEndOverflows) {
  // A transformation that repeats itself.
  load({plain(BLOCK_BEGINNING_OF_TLPATH, 1), begin_proc(2, 10, 5), proc_trans(3, 0, 0, 0), proc_ref(4, 5),
        plain(BLOCK_END_OF_PROC, 5), plain(BLOCK_END_OF_TOOLPATH, 6)});
  resolve_procedure_records();
  runtime_errors().clear();
  EXPECT_EQ(build_run_list(), 0);
  ASSERT_EQ(runtime_errors().size(), 1u);
  EXPECT_NE(runtime_errors()[0].find("int 33"), std::string::npos);
  EXPECT_TRUE(tp_index().run_list.empty());
}

TEST_F(ToolpathIndex, RunListMarks) {
  // Tools 1, 1 (same record: inherited), 2, then 1 again from a new record; origins change at 10.
  load({plain(BLOCK_BEGINNING_OF_TLPATH, 1), begin_proc(2, 10), plain(BLOCK_ORIGIN_CHANGE, 3), tool_change(4, 1),
        motion(5), plain(BLOCK_END_OF_PROC, 6), begin_proc(7, 20), motion(8), plain(BLOCK_END_OF_PROC, 9),
        begin_proc(10, 30), plain(BLOCK_ORIGIN_CHANGE, 11), tool_change(12, 2), motion(13), plain(BLOCK_END_OF_PROC, 14),
        begin_proc(15, 40), tool_change(16, 1), motion(17), plain(BLOCK_END_OF_PROC, 18), plain(BLOCK_END_OF_TOOLPATH, 19)});
  resolve_procedure_records();
  ASSERT_EQ(build_run_list(), 1);
  struct Expect {
    int32_t tools_here, origin_here;
    std::string next_group;
  } expected[] = {{1, 1, "12"}, {0, 0, "12"}, {1, 1, "16"}, {1, 0, ""}};
  int32_t k = 0;
  for (const run_entry& e : tp_index().run_list) {
    if (e.kind != RUN_PROCEDURE) continue;
    EXPECT_EQ(e.tool_changes_here, expected[k].tools_here) << k;
    EXPECT_EQ(e.origin_changes_here, expected[k].origin_here) << k;
    EXPECT_EQ(blocks(e.next_group_tool), expected[k].next_group) << k;
    ++k;
  }
  EXPECT_EQ(k, 4);
  std::vector<const procedure_node*> list = procedures();
  EXPECT_EQ(blocks(list[0]->next_tool), "4");   // procedure 20 inherited tool 1
  EXPECT_EQ(blocks(list[2]->next_tool), "16");
  EXPECT_EQ(blocks(list[3]->next_tool), "4");   // the last wraps round to the first
}

TEST_F(ToolpathIndex, ToolUsage) {
  load({plain(BLOCK_BEGINNING_OF_TLPATH, 1), begin_proc(2, 10), tool_change(3, 5), tool_change(4, 7),
        record(BLOCK_TOOL_CHANGE, 0, {{SV_BLOCK_NUM, "5"}}), plain(BLOCK_END_OF_PROC, 6)});
  std::vector<const procedure_node*> list = procedures();
  struct Step {
    int32_t tool_record;
    int32_t first_use;
    int32_t count;
  } steps[] = {{3, 1, 1}, {4, 1, 2}, {3, 0, 1}, {5, 1, 3}};
  for (const Step& s : steps) {
    record_ref r = nullptr;
    for (const procedure_node* p : list)
      if (block(p->first_tool_change->record) == s.tool_record) r = p->first_tool_change->record;
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(use_tool(r), 1);
    EXPECT_EQ(get_number(SV_TOOL_FIRST_USE, 0), s.first_use) << s.tool_record;
    EXPECT_EQ(get_number(SV_TOOL_CNT, 0), s.count) << s.tool_record;
  }
  EXPECT_EQ(tp_index().last_tool->tool_number, -1);  // a TOOL CHANGE without TOOL_NUM

  set_number(SV_TOOL_NUM, 0, 5);
  add_tool_usage(1.5, "101");
  add_tool_usage(2.0, nullptr);
  tp_index().running_feed_time = 0.25;
  EXPECT_DOUBLE_EQ(tool_feed_time(), 3.75);
  EXPECT_EQ(tp_index().first_tool->procedure_count, 2);
  EXPECT_STREQ(tp_index().first_tool->labels, "101, ");
  std::string long_label(120, 'p');
  for (int32_t i = 0; i < 4; ++i) add_tool_usage(0, long_label.c_str());
  std::string labels = tp_index().first_tool->labels;
  EXPECT_EQ(labels.size(), 256u);
  EXPECT_EQ(labels.substr(253), "...");
  set_number(SV_TOOL_NUM, 0, 99);
  add_tool_usage(5, "x");  // no such tool: nothing
  EXPECT_DOUBLE_EQ(tool_feed_time(), 0.25);

  reset_index_for_run();
  EXPECT_EQ(tp_index().first_tool->procedure_count, 0);
  EXPECT_EQ(tp_index().first_tool->feed_time, 0);
  EXPECT_STREQ(tp_index().first_tool->labels, "");
  EXPECT_EQ(tp_index().first_tool->first_use_flag, 1);
  EXPECT_EQ(tp_index().first_tool->ordinal, 1);
}

TEST_F(ToolpathIndex, UcsNumbers) {
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double shifted[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
  double nearly[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10.0000005, 0, 0};
  char name[ucs_name_size] = "";
  EXPECT_EQ(register_ucs(identity, -1, name), 1);
  EXPECT_STREQ(name, "U_01");
  name[0] = '\0';
  EXPECT_EQ(register_ucs(identity, -1, name), 1);
  EXPECT_STREQ(name, "U_01");
  char named[ucs_name_size] = "FRONT";
  EXPECT_EQ(register_ucs(shifted, 4, named), 2);
  EXPECT_EQ(register_ucs(nearly, 4, named), 2);  // close enough
  char other[ucs_name_size] = "BACK";
  EXPECT_EQ(register_ucs(shifted, 4, other), 3);  // another name
  EXPECT_EQ(register_ucs(shifted, -1, name), 3);  // the newest node with that frame comes first
  EXPECT_STREQ(name, "BACK");
  EXPECT_TRUE(same_frame(shifted, nearly));
  EXPECT_FALSE(same_frame(identity, shifted));
}

// The demo toolpath of the sample generator against its recorded index.
TEST_F(ToolpathIndex, DemoToolpathGolden) {
  set_toolpath_dir((fs::path(KVO_EXAMPLE_POSTS).parent_path() / "toolpaths").string().append("/").c_str());
  ASSERT_EQ(load_toolpath_file("MILL3X_DEMO", 0), 1);
  resolve_procedure_records();
  ASSERT_EQ(build_run_list(), 1);
  std::string golden = read((fs::path(KOR_TEST_SOURCE_DIR) / "data" / "MILL3X_DEMO.index.txt").string());
  EXPECT_EQ(dump(), golden);
}

}  // namespace
