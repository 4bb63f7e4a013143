// The command-line table of docs/kvostudio.md against the parser: every option of the guide is one
// the parser takes, with a value exactly where the guide gives one, and together they reach every
// setting of the command line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/text.h"
#include "post/runner/command_line.h"

namespace {

std::string Guide() {
  std::ifstream in(std::filesystem::path(KVO_EXAMPLES).parent_path() / "docs" / "kvostudio.md", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The settings of a parsed command line that differ from an empty one, by name.
std::set<std::string> Changed(const KVO2CommandLine& line) {
  std::set<std::string> changed;
  auto flag = [&](const char* name, bool value) {
    if (value) changed.insert(name);
  };
  auto text = [&](const char* name, const std::optional<std::u16string>& value) {
    if (value) changed.insert(std::string(name) + "=" + win::ToUtf8(*value));
  };
  flag("autoMode", line.autoMode);
  flag("noMessages", line.noMessages);
  flag("override", line.override);
  flag("reportOnly", line.reportOnly);
  text("postsDir", line.postsDir);
  text("postName", line.postName);
  text("outputDir", line.outputDir);
  text("outputExt", line.outputExt);
  text("outputName", line.outputName);
  text("toolpathDir", line.toolpathDir);
  text("toolpathName", line.toolpathName);
  text("interactionDir", line.interactionDir);
  text("interactionName", line.interactionName);
  text("logName", line.logName);
  text("partTol", line.partTol);
  text("partOffset", line.partOffset);
  text("templateDir", line.templateDir);
  text("setupTemplate", line.setupTemplate);
  text("toolsTemplate", line.toolsTemplate);
  text("editorFile", line.editorFile);
  return changed;
}

TEST(DocsTest, CommandLineTableIsWhatTheParserTakes) {
  std::string guide = Guide();
  size_t start = guide.find("## Command line");
  ASSERT_NE(start, std::string::npos);
  size_t end = guide.find("\n## ", start + 1);
  std::istringstream table(guide.substr(start, end - start));
  std::set<std::string> reached;
  int rows = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.rfind("| `-", 0) != 0) continue;
    ++rows;
    size_t close = line.find('`', 3);
    std::string option = line.substr(3, close - 3);
    size_t bar = line.find('|', close);
    size_t next = line.find('|', bar + 1);
    std::string value = line.substr(bar + 1, next - bar - 1);
    bool takes_value = value.find_first_not_of(' ') != std::string::npos;
    SCOPED_TRACE(option);
    std::vector<std::u16string> args = {u"kvostudio", win::ToUtf16(option)};
    if (takes_value) args.push_back(u"VALUE");
    std::set<std::string> changed = Changed(ParseKVO2CommandLine(args));
    ASSERT_EQ(changed.size(), 1u) << "the option sets " << changed.size() << " settings";
    std::string setting = *changed.begin();
    EXPECT_EQ(setting.find('=') != std::string::npos, takes_value) << setting;
    if (takes_value) {
      EXPECT_EQ(setting.substr(setting.find('=') + 1), "VALUE");
    }
    reached.insert(setting.substr(0, setting.find('=')));
  }
  EXPECT_EQ(rows, 19);
  // Every setting but the file for the editor, which no option sets, has its option in the guide.
  EXPECT_EQ(reached.size(), 19u);
  EXPECT_EQ(reached.count("editorFile"), 0u);
}

}  // namespace
