#pragma once
// The runner's settings: its registry key under the product key, the product's own key (read only,
// for defaults), the runner ini file that remembers the last post, the interaction value files of
// the posts, the run log and the G-code editor.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/process.h"
#include "platform/win/types.h"

struct interaction_item;

// Registry keys and files of the runner.
inline constexpr char16_t kRunnerKey[] = u"SOFTWARE\\Vorlanex\\Vorlanex V\\9.0\\KVO2";
inline constexpr char16_t kProductKey[] = u"SOFTWARE\\Vorlanex\\Vorlanex V\\9.0";
inline constexpr char16_t kRunnerIniName[] = u"kvostudio.ini";
inline constexpr char16_t kEditorBatchName[] = u"GcodeEditor.bat";

// The main window's placement as it is stored (the wp_ values).
struct KVO2WindowPlacement {
  DWORD flags = 0;
  DWORD showCmd = 0;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CKVO2InfoManager {
 public:
  virtual ~CKVO2InfoManager() = default;
  static CKVO2InfoManager& Instance();

  std::u16string GetPostsDir() const { return mPostsDir; }
  std::u16string GetToolpathDir() const { return mToolpathDir; }
  std::u16string GetOutputDir() const { return mOutputDir; }
  std::u16string GetOutputName() const { return mOutputName; }
  std::u16string GetOutputExt() const { return mOutputExt; }
  std::u16string GetInteractionDir() const { return mInteractionDir; }
  std::u16string GetInteractionName() const { return mInteractionName; }
  std::u16string GetIniPath() const { return mIniPath; }
  std::u16string GetLogFileName() const { return mLogFileName; }
  bool IsLogEnabled() const { return mLogEnabled; }

  // Stored in the runner key and handed to the engine; the output directory also becomes the
  // process's current directory.
  void SetPostsDir(const std::u16string& dir);
  void SetToolpathDir(const std::u16string& dir);
  void SetOutputDir(const std::u16string& dir);
  void SetOutputName(const std::u16string& name) { mOutputName = name; }
  void SetOutputExt(const std::u16string& ext) { mOutputExt = ext; }
  void SetInteractionDir(const std::u16string& dir) { mInteractionDir = dir; }
  void SetInteractionName(const std::u16string& name) { mInteractionName = name; }
  void SetLogFileName(const std::u16string& name) { mLogFileName = name; }
  void SetLogEnabled(bool enabled) { mLogEnabled = enabled; }
  // Suppresses the message of a missing product key ("-nomessages").
  void SetNoMessages(bool noMessages) { mNoMessages = noMessages; }

  bool WriteRegString(const std::u16string& name, const std::u16string& value);
  bool WriteRegDword(const std::u16string& name, DWORD value);
  // False when the key or the value is missing. Texts are read whole, whatever their length.
  bool ReadRegString(const std::u16string& name, std::u16string& value);
  bool ReadRegDword(const std::u16string& name, DWORD& value);
  // A text of the product key; a key that cannot be opened shows string 217.
  bool ReadProductValue(const std::u16string& name, std::u16string& value);

  // Start-up: the three directories from the runner key or the product's defaults.
  void InitDirectories();

  // Appends "text" or "text: value" and a line break to the log file when logging is on.
  void WriteLogLine(const std::u16string& text, const std::u16string& value = {});
  // Deletes the log file when logging is on (a new run log starts).
  void DeleteLogFile();

  // Output directory and "/" (with the flag), output name, "." and extension.
  std::u16string BuildOutputPath(bool withDirectory) const;
  std::u16string GetInteractionFilePath(const std::u16string& postName) const;

  // Loads the post the runner used last, through loadPost, when the runner ini file names one.
  void LoadLastPost(const std::function<void(const std::u16string&)>& loadPost);
  // Rewrites the runner ini file with the post's name.
  void SaveLastPost(const std::u16string& postName);

  void SaveInteractionValues(const interaction_item* records, const std::u16string& postName);
  // A value of the post's interaction value file (read with a 256-character buffer); false when
  // the file has no such key.
  bool ReadInteractionValue(const std::u16string& postName, const std::u16string& key, std::u16string& value) const;
  void LogInteractionValues(const interaction_item* records);

  // The editor's argument vector for a file: "Notepad.exe" and the path, or the first line of
  // GcodeEditor.bat in the program's folder split into arguments, each "%1" replaced by the path.
  std::vector<std::u16string> EditorCommand(const std::u16string& path) const;
  // Starts the editor on the file without waiting for it.
  win::LaunchResult OpenInEditor(const std::u16string& path) const;

  bool LoadWindowPlacement(KVO2WindowPlacement& placement);
  void SaveWindowPlacement(const KVO2WindowPlacement& placement);

  // Forgets everything held in memory (tests start each case afresh).
  void Reset();

 private:
  CKVO2InfoManager();

  std::u16string mPostsDir;
  std::u16string mToolpathDir;
  std::u16string mOutputDir;
  std::u16string mOutputName;
  std::u16string mOutputExt;
  std::u16string mInteractionDir;
  std::u16string mInteractionName;
  std::u16string mIniPath;
  std::u16string mLogFileName;
  bool mLogEnabled = false;
  bool mNoMessages = false;
};

// The text of the chosen entry of a choice list item's name ("NAME/first/second"): entry 0 is
// the name itself; a number outside the entries gives an empty text.
std::u16string ChoiceEntry(const std::u16string& itemName, int32_t number);
// The part of a choice item's name before the first "/".
std::u16string ChoiceName(const std::u16string& itemName);
