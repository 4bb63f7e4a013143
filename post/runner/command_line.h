#pragma once
// kvostudio's command line: options compared case-sensitively with whole arguments, value options
// taking the argument that follows, and a single file name that is either a toolpath to load or
// a file for the G-code editor.

#include <optional>
#include <string>
#include <vector>

struct KVO2CommandLine {
  bool autoMode = false;    // "-auto"
  bool noMessages = false;  // "-nomessages"
  bool override = false;    // "-override"
  bool reportOnly = false;  // "-report"
  std::optional<std::u16string> postsDir, postName;          // "-pdir", "-pname"
  std::optional<std::u16string> outputDir, outputExt, outputName;  // "-odir", "-oext", "-oname"
  std::optional<std::u16string> toolpathDir, toolpathName;   // "-tdir", "-tname" (or the direct file)
  std::optional<std::u16string> interactionDir, interactionName;  // "-intdir", "-intname"
  std::optional<std::u16string> logName;                     // "-lname"
  std::optional<std::u16string> partTol, partOffset;         // "-part_tol", "-part_offset"
  std::optional<std::u16string> templateDir, setupTemplate, toolsTemplate;
  // A single file argument that is not a toolpath: opened in the G-code editor, then the program
  // ends.
  std::optional<std::u16string> editorFile;
};

// args: the process's arguments, the program first.
KVO2CommandLine ParseKVO2CommandLine(const std::vector<std::u16string>& args);

// The raw command line hides the main window when it contains "-auto" anywhere.
bool CommandLineHidesWindow(const std::u16string& rawCommandLine);

// Splits at the last '\' or '/': the folder (empty when none) and the rest.
void SplitAtLastSeparator(const std::u16string& text, std::u16string& folder, std::u16string& name);
