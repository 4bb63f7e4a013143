#include "post/engine/run/report_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "post/engine/language/variables.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/engine_test_env.h"
#include "post/engine/tests/toolpath_records.h"

namespace {

using kvotest::begin_proc;
using kvotest::motion;
using kvotest::plain;
using kvotest::tool_change;
using kvotest::toolpath_text;
using kvotest::warnings;

class ReportSettings : public kvotest::ToolpathTest {
 protected:
  void TearDown() override {
    clear_report_template();
    ToolpathTest::TearDown();
  }
  // Writes the settings file beside a program in the test folder and starts the engine with it.
  void settings(const std::string& text) {
    write("kvo2-xml.ini", text);
    engine_init((root / "kvobuild").c_str(), true);
  }
  static std::vector<std::string> entries() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < xml_parameter_count(); ++i) {
      const xml_parameter* p = xml_parameter_at(i);
      out.push_back(std::to_string(p->id) + ":" + p->name + ":" + get_name(p->variable));
    }
    return out;
  }
  static int32_t runtime_warnings_of(int32_t number) {
    int32_t n = 0;
    for (const std::string& m : kvotest::messages())
      if (m.find("msg " + std::to_string(number)) != std::string::npos) ++n;
    return n;
  }
  // Values of a list in list order as "VARIABLE=value".
  static std::vector<std::string> values(const report_parameter* list) {
    std::vector<std::string> out;
    for (; list; list = list->next) out.push_back(std::string(get_name(list->variable)) + "=" + list->value);
    return out;
  }
};

TEST_F(ReportSettings, DeclarationsBecomeXmlVariables) {
  settings(
      "* comment line\n"
      "\n"
      "   // another comment\n"
      "5 \"Feed Rate\" XML_FEED 3\n"
      "\"Part Name\", XML_PART, 0, anything after is ignored\r\n"
      "7,\"Proc Id\",XML_PROC_UID,6\n"
      "-1 \"Doc\" XML_DOC_NAME 0\n"
      "8 \"Again\" XML_FEED 3\n");
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(entries(), (std::vector<std::string>{"5:FeedRate:XML_FEED", "-1:PartName:XML_PART",
                                                 "7:ProcId:XML_PROC_UID", "-1:Doc:XML_DOC_NAME", "8:Again:XML_FEED"}));
  int32_t feed = find_variable("XML_FEED");
  EXPECT_EQ(feed, first_report_variable);
  EXPECT_EQ(get_format_type(feed), FMT_FEED);
  EXPECT_EQ(get_value_type(find_variable("XML_PART")), VALUE_TEXT);
  EXPECT_EQ(xml_fixed_variable(XML_ROLE_PROC_UID), find_variable("XML_PROC_UID"));
  EXPECT_EQ(xml_fixed_variable(XML_ROLE_DOC_NAME), find_variable("XML_DOC_NAME"));
  EXPECT_EQ(xml_fixed_variable(XML_ROLE_AIR_FEED), -1);
}

TEST_F(ReportSettings, BadLinesStopTheReadingWithTheirLineNumber) {
  struct bad_line {
    const char* line;
    const char* text;
  };
  const bad_line cases[] = {
      {"abc \"X\" XML_X 1", "bad XML parameter ID"},
      {"5.5 \"X\" XML_X 1", "bad XML parameter ID"},
      {"5 XML_X 1", "bad XML parameter string"},
      {"5 \"unclosed XML_X 1", "bad XML parameter string"},
      {"5 \"X\" 12 1", "bad XML variable name"},
      {"5 \"X\"", "bad XML variable name"},
      {"5 \"X\" XML_X 19", "bad XML variable format"},
      {"5 \"X\" XML_X", "bad XML variable format"},
      {"5 \"X\" XML_X 1.5", "bad XML variable format"},
      {"5 \"Tool\" TOOL_NUM 7", "cannot create XML variable"},
  };
  for (const bad_line& c : cases) {
    SCOPED_TRACE(c.line);
    warnings().clear();
    settings(std::string("1 \"Good\" XML_GOOD 1\n\n") + c.line + "\n2 \"Later\" XML_LATER 1\n");
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_EQ(warnings()[0], std::string("XML initialization file, line 3, ") + c.text + "\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"1:Good:XML_GOOD"}));
  }
}

TEST_F(ReportSettings, TableHoldsTwoHundredEntries) {
  std::string text;
  for (int32_t i = 0; i < 201; ++i) text += std::to_string(i) + " \"P\" XML_P" + std::to_string(i) + " 1\n";
  settings(text);
  EXPECT_EQ(xml_parameter_count(), max_xml_parameters);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_EQ(warnings()[0], "XML initialization file, line 201, Too many XML parameters\n");
}

TEST_F(ReportSettings, MissingFileOrNoRequestLeavesTheTableEmpty) {
  settings("1 \"A\" XML_A 1\n");
  ASSERT_EQ(xml_parameter_count(), 1);
  std::filesystem::remove(root / "kvo2-xml.ini");
  engine_init((root / "kvobuild").c_str(), true);
  EXPECT_EQ(xml_parameter_count(), 0);
  EXPECT_EQ(find_variable("XML_A"), -1);
  write("kvo2-xml.ini", "1 \"A\" XML_A 1\n");
  engine_init((root / "kvobuild").c_str(), false);
  EXPECT_EQ(xml_parameter_count(), 0);
  EXPECT_TRUE(warnings().empty());
}

// A toolpath of two toolpaths: the first with a procedure split by two tools and two procedures
// of one PROC_UID, the second with one procedure.
std::string two_toolpaths() {
  return toolpath_text({plain(BLOCK_BEGINNING_OF_TAPE, 1), plain(BLOCK_BEGINNING_OF_TLPATH, 2), begin_proc(3, 10),
                        tool_change(4, 1), motion(5), tool_change(6, 2), motion(7), plain(BLOCK_END_OF_PROC, 8),
                        begin_proc(9, 20), motion(10), plain(BLOCK_END_OF_PROC, 11), begin_proc(12, 20), motion(13),
                        plain(BLOCK_END_OF_PROC, 14), plain(BLOCK_END_OF_TOOLPATH, 15),
                        plain(BLOCK_BEGINNING_OF_TLPATH, 16), begin_proc(17, 30), motion(18),
                        plain(BLOCK_END_OF_PROC, 19), plain(BLOCK_END_OF_TOOLPATH, 20), plain(BLOCK_END_OF_TAPE, 21)});
}

std::string parameter(const std::string& name, const std::string& value, const std::string& id = "") {
  std::string text = "<Parameter Name=\"" + name + "\">\n  <Attr Value=\"" + value + "\"/>\n";
  if (!id.empty()) text += "  <Attr ID=\"" + id + "\"/>\n";
  return text + "  <Attr UnitDependency=\"no\"/>\n</Parameter>\n";
}

const char* const settings_text =
    "1 \"Part Name\" XML_PART 0\n"
    "9 \"Stock\" XML_STOCK 1\n"
    "\"Proc Id\" XML_PROC_UID 0\n"
    "\"Air\" XML_AIR_FEED 3\n"
    "\"Doc\" XML_DOC_NAME 0\n";

TEST_F(ReportSettings, TemplateFillsTheListsOfTapeToolpathsAndProcedures) {
  settings(settings_text);
  write("T.XML", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- written by the NC application -->\n"
                 "<NCCustomReport>\n" +
                     parameter("part name", "P-1") + parameter("Unknown", "x") + parameter("Other", "40", "9") +
                     parameter("Part Name", "P-2") +
                     "<ToolPath Name=\"TP one\">\n" + parameter("Stock", "2.5") +
                     "<Procedure Name=\"Pocket\">\n" + parameter("Proc Id", "A7") +
                     "<ToolsList>\n<Tool Name=\"T1\">\n" + parameter("Stock", "99") +
                     "</Tool>\n</ToolsList>\n</Procedure>\n"
                     "<Procedure Name=\"Profile\">\n" + parameter("Proc Id", "B8") + "</Procedure>\n"
                     "</ToolPath>\n"
                     "<Extra Name=\"skipped\">\n" + parameter("Stock", "77") + "</Extra>\n"
                     "<ToolPath Name=\"TP two\">\n<Procedure Name=\"Drill\">\n" + parameter("Air", "1500") +
                     "</Procedure>\n</ToolPath>\n</NCCustomReport>\n");
  write("T.KVO2", two_toolpaths());
  ASSERT_EQ(load_toolpath_file("T", 0), 1);
  EXPECT_EQ(runtime_warnings_of(MSG_REPORT_TEMPLATE_STRUCTURE), 0);

  // Last first; the ID 9 matches "Other"; "Unknown" matches nothing.
  EXPECT_EQ(values(tape_report_values()), (std::vector<std::string>{"XML_PART=P-2", "XML_STOCK=40", "XML_PART=P-1"}));
  const toolpath_node* first = tp_index().first_toolpath;
  ASSERT_TRUE(first && first->next);
  EXPECT_STREQ(toolpath_report_name(first), "TP one");
  EXPECT_STREQ(toolpath_report_name(first->next), "TP two");
  EXPECT_EQ(values(toolpath_report_values(first)), (std::vector<std::string>{"XML_STOCK=2.5"}));
  EXPECT_EQ(values(toolpath_report_values(first->next)), std::vector<std::string>{});

  // Procedure 10 is split in two parts that share "Pocket"; the two of PROC_UID 20 share "Profile".
  std::vector<std::string> names, ids;
  for (const toolpath_node* t = first; t; t = t->next)
    for (const procedure_node* p = t->first_procedure; p; p = p->next) {
      names.push_back(procedure_report_name(p));
      std::vector<std::string> v = values(procedure_report_values(p));
      ids.push_back(v.empty() ? "" : v[0]);
    }
  EXPECT_EQ(names, (std::vector<std::string>{"Pocket", "Pocket", "Profile", "Profile", "Drill"}));
  EXPECT_EQ(ids, (std::vector<std::string>{"XML_PROC_UID=A7", "XML_PROC_UID=A7", "XML_PROC_UID=B8",
                                           "XML_PROC_UID=B8", "XML_AIR_FEED=1500"}));
}

TEST_F(ReportSettings, BadTemplatesGiveWarningsAndNoValues) {
  struct bad_template {
    const char* what;
    std::string text;
    int32_t warning;
  };
  const std::string proc = "<Procedure Name=\"P\">\n</Procedure>\n";
  const bad_template cases[] = {
      {"no file", "", MSG_REPORT_TEMPLATE_NOT_OPENED},
      {"no NCCustomReport", "<Report>\n</Report>\n", MSG_REPORT_TEMPLATE_STRUCTURE},
      {"fewer toolpaths than the file",
       "<NCCustomReport>\n" + parameter("Part Name", "X") + "<ToolPath Name=\"A\">\n" + proc + proc + proc +
           "</ToolPath>\n</NCCustomReport>\n",
       MSG_REPORT_TEMPLATE_STRUCTURE},
      {"fewer procedures than the toolpath",
       "<NCCustomReport>\n<ToolPath Name=\"A\">\n" + proc + "</ToolPath>\n<ToolPath Name=\"B\">\n" + proc +
           "</ToolPath>\n</NCCustomReport>\n",
       MSG_REPORT_TEMPLATE_STRUCTURE},
      {"procedure not closed",
       "<NCCustomReport>\n<ToolPath Name=\"A\">\n<Procedure Name=\"P\">\n<Procedure Name=\"Q\">\n",
       MSG_REPORT_TEMPLATE_STRUCTURE},
      {"report not closed",
       "<NCCustomReport>\n<ToolPath Name=\"A\">\n" + proc + proc + "</ToolPath>\n<ToolPath Name=\"B\">\n" + proc +
           "</ToolPath>\n",
       MSG_REPORT_TEMPLATE_STRUCTURE},
      {"value over 255 characters",
       "<NCCustomReport>\n" + parameter("Part Name", std::string(256, 'v')) + "</NCCustomReport>\n",
       MSG_REPORT_TEMPLATE_STRUCTURE},
  };
  settings(settings_text);
  write("T.KVO2", two_toolpaths());
  for (const bad_template& c : cases) {
    SCOPED_TRACE(c.what);
    kvotest::messages().clear();
    std::filesystem::remove(root / "T.XML");
    if (!c.text.empty()) write("T.XML", c.text);
    ASSERT_EQ(load_toolpath_file("T", 0), 1);  // the toolpath loads all the same
    EXPECT_EQ(runtime_warnings_of(c.warning), 1);
    EXPECT_EQ(tape_report_values(), nullptr);
    EXPECT_EQ(toolpath_report_values(tp_index().first_toolpath), nullptr);
  }
}

TEST_F(ReportSettings, ApplyingValuesSetsTheVariablesAndTheirEffects) {
  settings(settings_text);
  write("T.XML", "<NCCustomReport>\n" + parameter("Stock", "2.5") + parameter("Part Name", "P<1>") +
                     parameter("Proc Id", "A7") + parameter("Air", "1500") + parameter("Doc", "Job 1") +
                     "<ToolPath Name=\"A\">\n<Procedure Name=\"P\">\n</Procedure>\n<Procedure Name=\"Q\">\n"
                     "</Procedure>\n</ToolPath>\n<ToolPath Name=\"B\">\n<Procedure Name=\"R\">\n</Procedure>\n"
                     "</ToolPath>\n</NCCustomReport>\n");
  write("T.KVO2", two_toolpaths());
  ASSERT_EQ(load_toolpath_file("T", 0), 1);
  int32_t stock = find_variable("XML_STOCK");
  int32_t part = find_variable("XML_PART");
  set_set_flag(stock, 0, false);
  report_value_effects effects;
  apply_report_values(tape_report_values(), &effects);
  EXPECT_DOUBLE_EQ(get_number(stock, 0), 2.5);
  EXPECT_TRUE(is_set(stock, 0));
  EXPECT_STREQ(get_text(part, 0), "P<1>");
  EXPECT_TRUE(is_set(part, 0));
  EXPECT_TRUE(effects.has_procedure_uid);
  EXPECT_STREQ(effects.procedure_uid, "A7");
  EXPECT_TRUE(effects.has_air_feed);
  EXPECT_DOUBLE_EQ(effects.air_feed, 1500);

  // The same value again still raises the flag.
  set_set_flag(stock, 0, false);
  apply_report_values(tape_report_values(), nullptr);
  EXPECT_TRUE(is_set(stock, 0));
}

}  // namespace
