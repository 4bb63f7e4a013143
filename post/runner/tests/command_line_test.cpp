// The command line: options, values that are also compared as options, the direct file.

#include "post/runner/command_line.h"

#include <gtest/gtest.h>

#include "platform/win/text.h"

namespace {

std::vector<std::u16string> Args(std::initializer_list<const char16_t*> list) {
  std::vector<std::u16string> args{u"kvostudio"};
  for (const char16_t* a : list) args.push_back(a);
  return args;
}

TEST(CommandLineTest, OptionsAndValues) {
  KVO2CommandLine line = ParseKVO2CommandLine(Args({u"-auto", u"-pdir", u"/p", u"-pname", u"dir\\POST", u"-odir",
                                                    u"/o", u"-oname", u"A", u"-oname", u"B", u"-nomessages",
                                                    u"-part_tol", u"0.02", u"-report", u"-template_dir", u"/t"}));
  EXPECT_TRUE(line.autoMode);
  EXPECT_TRUE(line.noMessages);
  EXPECT_TRUE(line.reportOnly);
  EXPECT_FALSE(line.override);
  EXPECT_EQ(line.postsDir, u"/p");
  EXPECT_EQ(line.postName, u"dir\\POST");
  EXPECT_EQ(line.outputName, u"B");  // the last of an option given twice
  EXPECT_EQ(line.partTol, u"0.02");
  EXPECT_EQ(line.templateDir, u"/t");
  EXPECT_FALSE(line.toolpathName);
  EXPECT_FALSE(line.editorFile);
}

TEST(CommandLineTest, ValuesAreComparedAsOptionsToo) {
  KVO2CommandLine line = ParseKVO2CommandLine(Args({u"-oname", u"-auto"}));
  EXPECT_EQ(line.outputName, u"-auto");
  EXPECT_TRUE(line.autoMode);
  // A value option at the end has no value.
  EXPECT_FALSE(ParseKVO2CommandLine(Args({u"-tname"})).toolpathName);
  // Names are compared case-sensitively and whole.
  EXPECT_FALSE(ParseKVO2CommandLine(Args({u"-AUTO"})).autoMode);
  EXPECT_FALSE(ParseKVO2CommandLine(Args({u"-automatic"})).autoMode);
  EXPECT_TRUE(CommandLineHidesWindow(u"kvostudio -automatic"));
  EXPECT_FALSE(CommandLineHidesWindow(u"kvostudio -pname X"));
}

TEST(CommandLineTest, DirectFile) {
  struct Case {
    std::vector<std::u16string> args;
    const char16_t* toolpath;  // null: none
    const char16_t* editor;    // null: none
  } cases[] = {
      {Args({u"/tp/PART.KVO2"}), u"/tp/PART", nullptr},
      {Args({u"/tp/PART.kvo2"}), u"/tp/PART", nullptr},
      {Args({u"/tp/PART"}), u"/tp/PART", nullptr},
      {Args({u"/nc/PART.nc"}), nullptr, u"/nc/PART.nc"},
      {Args({u"/my.dir/PART"}), u"/my.dir/PART", nullptr},
      {Args({u"-auto", u"PART.KVO2"}), u"PART", nullptr},
      {Args({u"-tname", u"T", u"extra.nc"}), u"T", nullptr},
      {Args({u"one", u"two"}), nullptr, nullptr},
      {Args({u"-auto"}), nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(win::ToUtf8(c.args.back()));
    KVO2CommandLine line = ParseKVO2CommandLine(c.args);
    EXPECT_EQ(line.toolpathName.has_value(), c.toolpath != nullptr);
    if (c.toolpath && line.toolpathName) {
      EXPECT_EQ(*line.toolpathName, c.toolpath);
    }
    EXPECT_EQ(line.editorFile.has_value(), c.editor != nullptr);
    if (c.editor && line.editorFile) {
      EXPECT_EQ(*line.editorFile, c.editor);
    }
  }
}

TEST(CommandLineTest, SplitAtTheLastSeparator) {
  struct Case {
    const char16_t* text;
    const char16_t* folder;
    const char16_t* name;
  } cases[] = {{u"C:\\posts\\MILL", u"C:\\posts", u"MILL"}, {u"/a/b/MILL", u"/a/b", u"MILL"}, {u"MILL", u"", u"MILL"}};
  for (const Case& c : cases) {
    std::u16string folder, name;
    SplitAtLastSeparator(c.text, folder, name);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
  }
}

}  // namespace
