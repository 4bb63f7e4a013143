#include "post/runner/app.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/config/lang_resource_manager.h"
#include "platform/win/dialogs.h"
#include "platform/win/dirs.h"
#include "platform/win/module.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/text.h"
#include "platform/win/windows.h"
#include "post/engine/run/post_context.h"
#include "post/runner/command_line.h"
#include "post/runner/engine_run.h"
#include "post/runner/info_manager.h"
#include "post/runner/main_frame.h"
#include "post/runner/post_dialogs.h"
#include "post/runner/qt_text.h"
#include "post/runner/run_thread.h"

using kvo2::ToQ;

namespace {
CKVO2InfoManager& Info() { return CKVO2InfoManager::Instance(); }
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kvo2::DialogCaption(100));
  auto* layout = new QVBoxLayout(this);
  QString text = kvo2::ControlText(100, 1011);
  text.replace(QStringLiteral("%s"), QStringLiteral("5.16"));
  auto* label = new QLabel(text, this);
  label->setObjectName("1011");
  layout->addWidget(label);
  auto* ok = new QPushButton(kvo2::ControlText(100, 1), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok);
}

CKVO2App::CKVO2App() = default;
CKVO2App::~CKVO2App() = default;

bool CKVO2App::InitInstance(int& exitCode) {
  exitCode = 1;
  // Every text, dialog and command name of the program comes from kvores.
  std::u16string library =
      win::JoinPath(CKorLangResourceManager::GetInstance()->GetResourcePath().GetString(), u"kvores.dll");
  kvo2::SetResourceModule(LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));

  mDocument = std::make_unique<CKVO2Doc>();
  mFrame = std::make_unique<CMainFrame>();
  if (!mFrame->Create()) return false;

  std::string program = win::ToUtf8(win::ExecutablePath());
  if (program.size() > 260) program.resize(260);
  kvo2::InstallEngineHooks();
  engine_init(program.c_str(), true);
  kvo2::SetRunFunction(kvo2::EngineRunFunction());

  if (!ProcessCommandLine(exitCode)) return false;
  // The raw command line decides the first showing, even where "-auto" is only part of a word.
  bool hidden = CommandLineHidesWindow(GetCommandLineW()) || mFrame->mAutoMode;
  if (!hidden) {
    if (mFrame->mShowCommand == SW_SHOWMAXIMIZED)
      mFrame->showMaximized();
    else
      mFrame->show();
  }
  mFrame->UpdateTitle();
  mFrame->UpdatePostPaneTitle();
  exitCode = 0;
  return true;
}

bool CKVO2App::ProcessCommandLine(int& exitCode) {
  KVO2CommandLine line = ParseKVO2CommandLine(win::GetArguments());
  CMainFrame& frame = *mFrame;
  CKorOptionsDlg& options = *frame.OptionsDialog();

  if (line.editorFile) {
    frame.mAutoMode = true;
    // The window never shows: an editor that cannot start is said in a message box.
    win::LaunchResult started = Info().OpenInEditor(*line.editorFile);
    exitCode = started.status == win::LaunchStatus::FailedToStart ? 1 : 0;
    if (exitCode != 0) kvo2::ShowMessageBox(kvo2::StartFailureText(started, *line.editorFile), MB_OK | MB_ICONERROR);
    return false;
  }

  auto existingFolder = [](const std::u16string& folder) {
    return !folder.empty() && PathIsDirectoryW(folder.c_str());
  };
  if (line.postsDir) {
    Info().SetPostsDir(*line.postsDir);
    options.ShowPostsDir(*line.postsDir);
  }
  if (line.postName) {
    std::u16string folder, name;
    SplitAtLastSeparator(*line.postName, folder, name);
    if (existingFolder(folder)) {
      Info().SetPostsDir(folder);
      options.ShowPostsDir(folder);
    }
    frame.LoadPost(name);
  } else {
    Info().LoadLastPost([&frame](const std::u16string& name) { frame.LoadPost(name); });
  }

  if (line.outputDir) {
    Info().SetOutputDir(*line.outputDir);
    options.ShowOutputDir(*line.outputDir);
  }
  if (line.outputExt) options.SetOutputExtension(*line.outputExt);
  if (line.outputName) options.SetOutputNameValue(*line.outputName);

  if (line.toolpathDir) {
    Info().SetToolpathDir(*line.toolpathDir);
    options.ShowToolpathDir(*line.toolpathDir);
  }
  if (line.toolpathName) {
    std::u16string folder, name;
    SplitAtLastSeparator(*line.toolpathName, folder, name);
    if (existingFolder(folder)) {
      Info().SetToolpathDir(folder);
      options.ShowToolpathDir(folder);
    }
    frame.LoadToolpath(name);
  }

  if (line.interactionDir) Info().SetInteractionDir(*line.interactionDir);
  if (line.interactionName) {
    std::u16string folder, name;
    SplitAtLastSeparator(*line.interactionName, folder, name);
    if (existingFolder(folder)) Info().SetInteractionDir(folder);
    Info().SetInteractionName(name);
  }
  if (line.logName) {
    if (*line.logName == u"STANDARD")
      options.CheckDefaultLogName();
    else
      options.SetCustomLogFile(*line.logName);
  }

  if (line.templateDir) set_report_dir(win::ToUtf8(*line.templateDir).c_str());
  if (line.setupTemplate) frame.mSetupTemplate = *line.setupTemplate;
  if (line.toolsTemplate) frame.mToolsTemplate = *line.toolsTemplate;

  if (line.noMessages) frame.mNoMessages = true;
  if (line.override) frame.mOverride = true;
  if (line.reportOnly) frame.mReportOnly = true;
  if (line.partOffset) frame.mPartOffset = *line.partOffset;
  if (line.partTol) frame.mPartTol = *line.partTol;
  Info().SetNoMessages(frame.mNoMessages);

  if (line.autoMode) {
    frame.mAutoMode = true;
    frame.PostCommand(ID_RUN_STEP);
  }
  exitCode = 0;
  return true;
}
