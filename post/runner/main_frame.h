#pragma once
// kvostudio's only window: menu and the "Standard" and "Debug" toolbars, a status bar with the
// block progress, and four docking panes (available posts, current post, options, output). It
// holds the state of the loaded post and toolpath, turns commands into engine calls and handles
// the engine's messages of a run.

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "platform/win/types.h"
#include "post/runner/run_thread.h"

class CKorAvailablePostsDlg;
class CKorCurrentPostDlg;
class CKorOptionsDlg;
class CKorOutputEdit;
class CKVO2MessagePump;
class QAction;
class QDockWidget;

// Command ids of the menu and toolbars.
enum KVO2Command : UINT {
  ID_OPEN_TOOLPATH = 32771,
  ID_CLEAR_OUTPUT = 32774,
  ID_LOAD_SELECTED_POST = 32775,
  ID_MACHINE_SIMULATOR = 32779,
  ID_RESET_POST_DEFAULTS = 32780,
  ID_RUN_STEP = 32783,
  ID_STOP = 32785,
  ID_STEP_WAKE = 32786,
  ID_STEP_NOTIFY = 32787,
  ID_RUN_CONTINUE = 32788,
  ID_OPEN_REPORT = 32789,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_HELP_FINDER = 57670,
};

class CMainFrame : public QMainWindow, public kvo2::IRunMessageSink {
  Q_OBJECT
 public:
  CMainFrame();
  ~CMainFrame() override;

  // The frame's start-up; false when a bar cannot be made.
  bool Create();

  void LoadPost(const std::u16string& name);
  void LoadToolpath(const std::u16string& name);
  void AppendOutput(const std::u16string& text);
  void UpdateTitle();
  void UpdatePostPaneTitle();
  void UpdateDefaultLogName();
  void ShowBlockProgress(int32_t block);
  void ShowStepMode(bool on);

  // Runs a command when it is enabled; false when it is not.
  bool ExecuteCommand(UINT id);
  // Queues a command for the event loop (a posted command message).
  void PostCommand(UINT id);
  bool IsCommandEnabled(UINT id) const;
  void UpdateCommandUI();

  void OnOpenToolpath();
  void OnClearOutput();
  void OnLoadSelectedPost();
  void OnMachineSimulator();
  void OnResetPostDefaults();
  void OnRunStep();
  void OnStop();
  void OnStepWake();
  void OnStepNotify();
  void OnRunContinue();
  void OnOpenReport();
  void OnHelp();
  void OnAppAbout();

  // Starts the G-code editor on a file, or hands a file to its program; a start that fails is
  // said in the output (and the run log).
  void OpenInEditor(const std::u16string& path);
  void OpenDocument(const std::u16string& path);

  // The report file of the post (posts directory, name, ".mht"); empty when none exists.
  std::u16string GetReportPath() const;
  // Starts a run; false when it does not start.
  bool StartRun();

  // Engine messages of a run (on this thread, while the worker waits).
  void OnPrintMessage(const std::string& text, bool error) override;
  void OnFinishExec(int32_t result, bool nameChanged, const std::string& outputName) override;
  void OnProgressExec(int32_t counter) override;
  void OnSingleStep(bool on) override;
  int32_t OnShellExecuteMessage(const std::string& command) override;
  void OnGetRoot(char* buffer) override;
  void OnGetString(int32_t number, char* buffer) override;

  CKorAvailablePostsDlg* PostsDialog() const { return mPostsDlg; }
  CKorCurrentPostDlg* CurrentPostDialog() const { return mCurrentPostDlg; }
  CKorOptionsDlg* OptionsDialog() const { return mOptionsDlg; }
  CKorOutputEdit* OutputWindow() const { return mOutput; }
  QDockWidget* Pane(int id) const;
  QLabel* StatusPane(UINT id) const;
  QProgressBar* Progress() const { return mProgress; }
  QAction* Action(UINT id) const;

  // State set by the command line and read by the tests.
  int mStepping = 0;
  bool mAutoMode = false;
  HANDLE mRunThread = nullptr;
  bool mRunning = false;
  std::u16string mToolpathName;
  std::u16string mPostName;
  int32_t mBlockCount = 0;
  bool mLayoutLoaded = false;
  bool mNoMessages = false;
  bool mOverride = false;
  bool mReportOnly = false;
  int64_t mRunStart = 0;
  std::u16string mPartTol = u"0.05";
  std::u16string mPartOffset = u"0.";
  std::u16string mSetupTemplate;
  std::u16string mToolsTemplate;
  int32_t mBatchCounter = 1;
  // The show state the stored placement asks for (SW_ values).
  int mShowCommand = 0;
  // The exit code of an automatic run: 0 when it succeeded.
  int mAutoExitCode = 1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateCommandBars();
  void CreatePanes();
  void SaveLayout();
  bool LoadLayout();
  void LogRunTime(bool start);
  void WriteRunLogHeader();
  void SetRunningState(bool running);
  int ShowMessage(const std::u16string& text, UINT type);

  CKorAvailablePostsDlg* mPostsDlg = nullptr;
  CKorCurrentPostDlg* mCurrentPostDlg = nullptr;
  CKorOptionsDlg* mOptionsDlg = nullptr;
  CKorOutputEdit* mOutput = nullptr;
  QProgressBar* mProgress = nullptr;
  std::map<UINT, QLabel*> mStatusPanes;
  std::map<int, QDockWidget*> mPanes;
  std::map<UINT, QAction*> mActions;
  CKVO2MessagePump* mPump = nullptr;
  bool mClosing = false;
};
