#include "post/runner/command_line.h"

#include <utility>

#include "platform/win/text.h"

namespace {

struct ValueOption {
  const char16_t* name;
  std::optional<std::u16string> KVO2CommandLine::*field;
};

const ValueOption kValueOptions[] = {
    {u"-pdir", &KVO2CommandLine::postsDir},
    {u"-pname", &KVO2CommandLine::postName},
    {u"-odir", &KVO2CommandLine::outputDir},
    {u"-oext", &KVO2CommandLine::outputExt},
    {u"-oname", &KVO2CommandLine::outputName},
    {u"-tdir", &KVO2CommandLine::toolpathDir},
    {u"-tname", &KVO2CommandLine::toolpathName},
    {u"-intdir", &KVO2CommandLine::interactionDir},
    {u"-intname", &KVO2CommandLine::interactionName},
    {u"-lname", &KVO2CommandLine::logName},
    {u"-part_tol", &KVO2CommandLine::partTol},
    {u"-part_offset", &KVO2CommandLine::partOffset},
    {u"-template_dir", &KVO2CommandLine::templateDir},
    {u"-setup_template", &KVO2CommandLine::setupTemplate},
    {u"-tools_template", &KVO2CommandLine::toolsTemplate},
};

struct FlagOption {
  const char16_t* name;
  bool KVO2CommandLine::*field;
};

const FlagOption kFlagOptions[] = {
    {u"-auto", &KVO2CommandLine::autoMode},
    {u"-nomessages", &KVO2CommandLine::noMessages},
    {u"-override", &KVO2CommandLine::override},
    {u"-report", &KVO2CommandLine::reportOnly},
};

}  // namespace

KVO2CommandLine ParseKVO2CommandLine(const std::vector<std::u16string>& args) {
  KVO2CommandLine line;
  if (args.size() < 2) return line;
  size_t unclaimed = args.size() - 1;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::u16string& argument = args[i];
    for (const FlagOption& option : kFlagOptions) {
      if (argument == option.name) {
        line.*option.field = true;
        --unclaimed;
      }
    }
    for (const ValueOption& option : kValueOptions) {
      if (argument != option.name || i + 1 >= args.size()) continue;
      line.*option.field = args[i + 1];
      unclaimed = unclaimed >= 2 ? unclaimed - 2 : 0;
    }
  }

  const std::u16string& last = args.back();
  if (unclaimed == 1 && !last.empty() && last[0] != u'-' && !line.toolpathName) {
    std::u16string folder, name;
    SplitAtLastSeparator(last, folder, name);
    size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos) {
      line.toolpathName = last;
    } else if (win::ToLower(name.substr(dot)) == u".kvo2") {
      line.toolpathName = last.substr(0, last.size() - (name.size() - dot));
    } else {
      line.editorFile = last;
    }
  }
  return line;
}

bool CommandLineHidesWindow(const std::u16string& rawCommandLine) {
  return rawCommandLine.find(u"-auto") != std::u16string::npos;
}

void SplitAtLastSeparator(const std::u16string& text, std::u16string& folder, std::u16string& name) {
  size_t cut = text.find_last_of(u"\\/");
  if (cut == std::u16string::npos) {
    folder.clear();
    name = text;
  } else {
    folder = text.substr(0, cut);
    name = text.substr(cut + 1);
  }
}
