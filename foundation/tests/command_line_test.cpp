#include "foundation/config/command_line_parser.h"

#include <gtest/gtest.h>

#include <map>

#include "foundation/tests/config_test_env.h"
#include "platform/win/dialogs.h"

using kortest::U8;

namespace {

std::u16string Value(const CKorCommandLineParser& parser, const char16_t* name) {
  CStringW value;
  return parser.GetParamValue(name, value) ? std::u16string(value.GetString()) : u"<absent>";
}

}  // namespace

TEST(CommandLineParserTest, ParsesOptionsAndTheirValueWords) {
  struct Case {
    const char16_t* line;
    std::map<std::u16string, std::u16string> expected;  // looked up by these names
    std::vector<const char16_t*> absent;
  };
  const Case cases[] = {
      {u"VorlanexV -Lang german -LogFileFormat 1 x y",
       {{u"lang", u"german"}, {u"LogFileFormat", u"1 x y"}, {u"LANG", u"german"}},
       {u"german", u"x"}},
      {u"VorlanexV --dlf", {{u"dlf", u""}, {u"DLF", u""}}, {u"-dlf"}},
      {u"VorlanexV word - -a v", {{u"a", u"v"}}, {u"word", u"", u"-"}},
      {u"VorlanexV -Lang german -lang french -LANG italian", {{u"Lang", u"german"}}, {}},
      {u"VorlanexV -Name \"two words\" more", {{u"name", u"two words more"}}, {u"more"}},
      {u"VorlanexV -a -b", {{u"a", u""}, {u"b", u""}}, {}},
      {u"VorlanexV \"\" -a \"\" x", {{u"a", u"x"}}, {}},
      {u"VorlanexV ---Deep", {{u"deep", u""}}, {}},
      {u"VorlanexV -Lang german -Lang", {{u"lang", u"german"}}, {}},
      {u"VorlanexV", {}, {u"VorlanexV"}},
      {u"", {}, {u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.line));
    CKorCommandLineParser parser;
    parser.ParseCommandLine(c.line);
    for (const auto& [name, value] : c.expected) {
      EXPECT_TRUE(parser.GetParamExists(name.c_str())) << U8(name);
      EXPECT_EQ(Value(parser, name.c_str()), value) << U8(name);
    }
    for (const char16_t* name : c.absent) EXPECT_FALSE(parser.GetParamExists(name)) << U8(name);
    CStringW full;
    parser.GetCommandLineEx(full);
    EXPECT_EQ(full, c.line);
  }
}

TEST(CommandLineParserTest, IntegerValuesNeedALeadingNumber) {
  CKorCommandLineParser parser;
  parser.ParseCommandLine(u"VorlanexV -LogFileFormat 1 x y -Size 12mm -Neg -3 -Word abc -Empty");
  struct Case {
    const char16_t* name;
    bool ok;
    int n;
  };
  const Case cases[] = {{u"LogFileFormat", true, 1}, {u"size", true, 12}, {u"Neg", false, 0},
                        {u"Word", false, 0},         {u"Empty", false, 0}, {u"Missing", false, 0}};
  for (const Case& c : cases) {
    int n = 99;
    EXPECT_EQ(parser.GetParamValueAsInteger(c.name, n), c.ok) << U8(c.name);
    EXPECT_EQ(n, c.n) << U8(c.name);
  }
  CStringW value(u"stale");
  EXPECT_FALSE(parser.GetParamValue(u"Missing", value));
  EXPECT_TRUE(value.IsEmpty());
}

TEST(CommandLineParserTest, ValidationDropsAndReportsUnknownOptions) {
  CKorCommandLineParser::BuildOptionList();
  ASSERT_EQ(CKorCommandLineParser::m_stValidOptions.size(), 83u);
  EXPECT_EQ(CKorCommandLineParser::m_stValidOptions.front(), u"Lang");
  EXPECT_EQ(CKorCommandLineParser::m_stValidOptions.back(), u"NoSetsThread");

  CKorCommandLineParser::m_stValidateOptions = true;
  win::ResetDialogs();
  CKorCommandLineParser two;
  two.ParseCommandLine(u"VorlanexV -a 1 -LANG german -b");
  CKorCommandLineParser one;
  one.ParseCommandLine(u"VorlanexV -dlf -zz");
  CKorCommandLineParser none;
  none.ParseCommandLine(u"VorlanexV -Verbosity 2");
  CKorCommandLineParser::m_stValidateOptions = false;

  EXPECT_EQ(Value(two, u"lang"), u"german");
  EXPECT_FALSE(two.GetParamExists(u"a"));
  EXPECT_FALSE(two.GetParamExists(u"b"));
  EXPECT_TRUE(one.GetParamExists(u"dlf"));
  std::vector<win::DialogCall> calls = win::DialogCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, u"Invalid command line options  \"-a\", \"-b\"");
  EXPECT_EQ(calls[1].text, u"Invalid command line option  \"-zz\"");
  EXPECT_EQ(calls[0].type & MB_TYPEMASK, MB_OK);
}

class CommandLineInstanceTest : public kortest::ConfigEnv {};

TEST_F(CommandLineInstanceTest, RegistryArgumentsFollowTheCommandLineAndLoseToIt) {
  win::SetCommandLineForTest(u"VorlanexV -Lang german");
  SetValue(HKEY_CURRENT_USER, u"CuCmdArgs", u"-Lang french -Verbosity 3 -DefPageSize 8");
  SetValue(HKEY_LOCAL_MACHINE, u"LmCmdArgs", u"-Lang italian -Verbosity 5 -Diagnostic");
  const CKorCommandLineParser& parser = CKorCommandLineParser::GetInstance();
  EXPECT_EQ(&parser, &CKorCommandLineParser::GetInstance());
  EXPECT_EQ(Value(parser, u"Lang"), u"german");
  EXPECT_EQ(Value(parser, u"Verbosity"), u"3");
  EXPECT_EQ(Value(parser, u"DefPageSize"), u"8");
  EXPECT_TRUE(parser.GetParamExists(u"diagnostic"));
  CStringW full;
  parser.GetCommandLineEx(full);
  EXPECT_EQ(full, u"VorlanexV -Lang german -Lang french -Verbosity 3 -DefPageSize 8 -Lang italian -Verbosity 5 "
                  u"-Diagnostic");
}

TEST_F(CommandLineInstanceTest, UserRegistryArgumentsApplyWithoutTheOption) {
  win::SetCommandLineForTest(u"VorlanexV -dlf");
  SetValue(HKEY_CURRENT_USER, u"CuCmdArgs", u"-Lang french");
  const CKorCommandLineParser& parser = CKorCommandLineParser::GetInstance();
  EXPECT_EQ(Value(parser, u"lang"), u"french");
  EXPECT_TRUE(parser.GetParamExists(u"dlf"));
}

TEST_F(CommandLineInstanceTest, UnreadableRegistryArgumentsAreSkipped) {
  win::SetCommandLineForTest(u"VorlanexV -Lang german");
  SetValue(HKEY_CURRENT_USER, u"CuCmdArgs", u"-Lang " + std::u16string(300, u'x'));  // too long to read
  SetDword(HKEY_LOCAL_MACHINE, u"LmCmdArgs", 5);                                   // not text: adds a blank
  const CKorCommandLineParser& parser = CKorCommandLineParser::GetInstance();
  EXPECT_EQ(Value(parser, u"lang"), u"german");
  CStringW full;
  parser.GetCommandLineEx(full);
  EXPECT_EQ(full, u"VorlanexV -Lang german ");
}
