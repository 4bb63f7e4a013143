#include "post/runner/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/win/dialogs.h"
#include "platform/win/dirs.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "platform/win/windows.h"
#include "post/engine/language/errors.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/toolpath_file.h"
#include "post/runner/app.h"
#include "post/runner/info_manager.h"
#include "post/runner/message_pump.h"
#include "post/runner/output_edit.h"
#include "post/runner/post_dialogs.h"
#include "post/runner/post_info.h"
#include "post/runner/qt_text.h"
#include "post/runner/simulator.h"

using kvo2::FromQ;
using kvo2::ToQ;

namespace {

constexpr UINT ID_INDICATOR_BLOCK = 59145;
constexpr UINT ID_INDICATOR_STEP = 59146;
constexpr UINT ID_INDICATOR_PROGRESS = 59147;
constexpr int32_t kInteractionRecords = 51;
constexpr char16_t kProfileKey[] = u"Software\\Local AppWizard-Generated Applications\\kvostudio";

CKVO2InfoManager& Info() { return CKVO2InfoManager::Instance(); }
std::u16string Utf16(const std::string& text) { return win::ToUtf16(text); }
std::string Utf8(const std::u16string& text) { return win::ToUtf8(text); }

void CopyText(char* buffer, size_t size, const std::string& text) {
  if (!buffer || size == 0) return;
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

bool WriteProfileBinary(const std::u16string& section, const QByteArray& data) {
  HKEY key = nullptr;
  std::u16string path = std::u16string(kProfileKey) + u"\\" + section;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok = RegSetValueExW(key, u"State", 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.constData()),
                           static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

QByteArray ReadProfileBinary(const std::u16string& section) {
  HKEY key = nullptr;
  std::u16string path = std::u16string(kProfileKey) + u"\\" + section;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  DWORD type = 0, size = 0;
  QByteArray data;
  if (RegQueryValueExW(key, u"State", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY) {
    data.resize(static_cast<qsizetype>(size));
    if (RegQueryValueExW(key, u"State", nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) !=
        ERROR_SUCCESS)
      data.clear();
  }
  RegCloseKey(key);
  return data;
}

std::u16string LocalTimeText(int64_t seconds) {
  time_t value = static_cast<time_t>(seconds);
  struct tm local {};
  if (!localtime_r(&value, &local)) return {};
  char text[64] = {};
  if (std::strftime(text, sizeof text, "%m/%d/%y %I:%M %p", &local) == 0) return {};
  return Utf16(text);
}

}  // namespace

CMainFrame::CMainFrame() { setObjectName("kvostudio"); }

CMainFrame::~CMainFrame() {
  // A frame destroyed without its close still lets no worker outlive it.
  if (mRunThread) {
    mClosing = true;
    kvo2::SetRunFlags(kvo2::kRunStop);
    kvo2::JoinRunThread(mRunThread);
  }
  kvo2::CloseRunControl();
}

bool CMainFrame::Create() {
  KVO2WindowPlacement placement;
  if (Info().LoadWindowPlacement(placement)) {
    if (placement.right > placement.left && placement.bottom > placement.top)
      setGeometry(placement.left, placement.top, placement.right - placement.left, placement.bottom - placement.top);
    int show = static_cast<int>(placement.showCmd);
    mShowCommand = (show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE) ? SW_SHOWMAXIMIZED
                                                                                                    : show;
  } else {
    mShowCommand = SW_SHOWMAXIMIZED;
  }
  Info().InitDirectories();

  auto* status = statusBar();
  status->setObjectName("59393");
  auto addPane = [&](UINT id, int width) {
    auto* label = new QLabel(status);
    label->setObjectName(QString::number(id));
    label->setMinimumWidth(width);
    status->addWidget(label);
    mStatusPanes[id] = label;
  };
  addPane(0, 50);
  addPane(ID_INDICATOR_BLOCK, 250);
  addPane(ID_INDICATOR_STEP, 100);

  CreateCommandBars();
  CreatePanes();

  mProgress = new QProgressBar(status);
  mProgress->setObjectName(QString::number(ID_INDICATOR_PROGRESS));
  mProgress->setMaximumWidth(150);
  mProgress->setMinimumWidth(150);
  mProgress->setRange(0, 100);
  mProgress->setValue(0);
  mProgress->setTextVisible(false);
  status->addWidget(mProgress);

  kvo2::InitRunControl(this);
  mPump = new CKVO2MessagePump(this);

  mLayoutLoaded = LoadLayout();
  Pane(1)->setWindowTitle(kvo2::Text(200));
  Pane(2)->setWindowTitle(kvo2::Text(201));
  Pane(3)->setWindowTitle(kvo2::Text(202));
  Pane(4)->setWindowTitle(kvo2::Text(203));

  mOptionsDlg->InitDialog();
  mPostsDlg->FillPostList();

  auto* idle = new QTimer(this);
  connect(idle, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
  idle->start(200);
  UpdateCommandUI();
  return true;
}

void CMainFrame::CreateCommandBars() {
  auto action = [this](UINT id) {
    auto* a = new QAction(kvo2::CommandName(id), this);
    a->setObjectName(QString::number(id));
    a->setStatusTip(kvo2::CommandPrompt(id));
    connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    mActions[id] = a;
    return a;
  };
  for (UINT id : {ID_OPEN_TOOLPATH, ID_CLEAR_OUTPUT, ID_LOAD_SELECTED_POST, ID_MACHINE_SIMULATOR,
                  ID_RESET_POST_DEFAULTS, ID_RUN_STEP, ID_STOP, ID_STEP_WAKE, ID_STEP_NOTIFY, ID_RUN_CONTINUE,
                  ID_OPEN_REPORT, ID_APP_ABOUT, ID_APP_EXIT, ID_HELP_FINDER})
    action(id);

  menuBar()->setObjectName("Menu Bar");
  QMenu* file = menuBar()->addMenu(kvo2::Text(250));
  for (UINT id : {ID_OPEN_TOOLPATH, ID_LOAD_SELECTED_POST, ID_RESET_POST_DEFAULTS, ID_OPEN_REPORT}) file->addAction(mActions[id]);
  file->addSeparator();
  file->addAction(mActions[ID_APP_EXIT]);
  QMenu* run = menuBar()->addMenu(kvo2::Text(251));
  for (UINT id : {ID_RUN_STEP, ID_STOP, ID_STEP_NOTIFY, ID_STEP_WAKE, ID_RUN_CONTINUE, ID_MACHINE_SIMULATOR,
                  ID_CLEAR_OUTPUT})
    run->addAction(mActions[id]);
  QMenu* help = menuBar()->addMenu(kvo2::Text(252));
  help->addAction(mActions[ID_HELP_FINDER]);
  help->addAction(mActions[ID_APP_ABOUT]);

  QToolBar* standard = addToolBar(QStringLiteral("Standard"));
  standard->setObjectName("Standard");
  for (UINT id : {ID_OPEN_TOOLPATH, ID_LOAD_SELECTED_POST, ID_RESET_POST_DEFAULTS, ID_CLEAR_OUTPUT, ID_OPEN_REPORT})
    standard->addAction(mActions[id]);
  QToolBar* debug = addToolBar(QStringLiteral("Debug"));
  debug->setObjectName("Debug");
  for (UINT id : {ID_RUN_STEP, ID_STEP_NOTIFY, ID_RUN_CONTINUE, ID_STOP, ID_MACHINE_SIMULATOR})
    debug->addAction(mActions[id]);
}

void CMainFrame::CreatePanes() {
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
  auto pane = [this](int id, QWidget* content, Qt::DockWidgetArea area, QSize size) {
    auto* dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("pane%1").arg(id));
    // Panes move between dock areas but never close or float.
    dock->setFeatures(QDockWidget::DockWidgetMovable);
    dock->setWidget(content);
    content->resize(size);
    addDockWidget(area, dock);
    mPanes[id] = dock;
    return dock;
  };
  mPostsDlg = new CKorAvailablePostsDlg(this);
  mCurrentPostDlg = new CKorCurrentPostDlg(this);
  mOptionsDlg = new CKorOptionsDlg(this);
  mOutput = new CKorOutputEdit();
  QDockWidget* posts = pane(1, mPostsDlg, Qt::LeftDockWidgetArea, {450, 70});
  pane(2, mCurrentPostDlg, Qt::RightDockWidgetArea, {800, 140});
  QDockWidget* options = pane(3, mOptionsDlg, Qt::LeftDockWidgetArea, {450, 100});
  splitDockWidget(posts, options, Qt::Vertical);
  pane(4, mOutput, Qt::BottomDockWidgetArea, {300, 70});
  // The view is hidden: the panes take the whole client area.
  auto* view = new CKVO2View(this);
  view->setObjectName("view");
  view->setMaximumSize(0, 0);
  setCentralWidget(view);
  view->hide();
}

QDockWidget* CMainFrame::Pane(int id) const {
  auto found = mPanes.find(id);
  return found == mPanes.end() ? nullptr : found->second;
}

QLabel* CMainFrame::StatusPane(UINT id) const {
  auto found = mStatusPanes.find(id);
  return found == mStatusPanes.end() ? nullptr : found->second;
}

QAction* CMainFrame::Action(UINT id) const {
  auto found = mActions.find(id);
  return found == mActions.end() ? nullptr : found->second;
}

void CMainFrame::SaveLayout() { WriteProfileBinary(u"NormalLayout", saveState()); }

bool CMainFrame::LoadLayout() {
  QByteArray state = ReadProfileBinary(u"NormalLayout");
  return !state.isEmpty() && restoreState(state);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  mClosing = true;
  // A run still going is stopped, and its worker ends before the frame goes.
  if (mRunThread) {
    kvo2::SetRunFlags(kvo2::kRunStop);
    kvo2::JoinRunThread(mRunThread);
  }
  SaveLayout();
  KVO2WindowPlacement placement;
  QRect normal = normalGeometry();
  placement.showCmd = isMaximized() ? SW_SHOWMAXIMIZED : isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
  placement.left = normal.left();
  placement.top = normal.top();
  placement.right = normal.right() + 1;
  placement.bottom = normal.bottom() + 1;
  Info().SaveWindowPlacement(placement);
  if (!mPostName.empty()) {
    Info().SaveInteractionValues(mCurrentPostDlg->ReadGrid().data(), mPostName);
    Info().SaveLastPost(mPostName);
  }
  event->accept();
  if (mAutoMode) {
    int code = mAutoExitCode;
    QMetaObject::invokeMethod(qApp, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
  }
}

int CMainFrame::ShowMessage(const std::u16string& text, UINT type) { return kvo2::ShowMessageBox(text, type); }

void CMainFrame::LoadPost(const std::u16string& name) {
  if (name.empty()) return;
  if (!load_post(Utf8(name).c_str(), false)) {
    if (!mNoMessages) {
      ShowMessage(kvo2::LoadText(212), MB_OK | MB_ICONERROR);
      Info().WriteLogLine(kvo2::LoadText(212));
    }
    return;
  }
  KVO2PostInfo post = ReadPostInfo();
  std::vector<interaction_item> records(kInteractionRecords + 1);
  get_interaction_values(records.data());
  if (!mPostName.empty()) Info().SaveInteractionValues(mCurrentPostDlg->ReadGrid().data(), mPostName);
  mPostName = name;
  mCurrentPostDlg->ShowPost(post.title, records.data(), name);
  mOptionsDlg->SetDefaultExt(name);
  UpdateDefaultLogName();
  UpdatePostPaneTitle();
  UpdateCommandUI();
}

void CMainFrame::LoadToolpath(const std::u16string& name) {
  std::u16string path = win::JoinPath(Info().GetToolpathDir(), name + u".KVO2");
  std::error_code error;
  auto size = std::filesystem::file_size(win::NativePath(path), error);
  int32_t length = error || size > 0x7FFFFFFF ? -1 : static_cast<int32_t>(size);
  if (!load_toolpath_file(Utf8(name).c_str(), length)) return;
  mBlockCount = ReadPostInfo().blockCount;
  mProgress->setRange(0, std::max(mBlockCount, 1));
  ShowBlockProgress(0);
  mToolpathName = name;
  mOptionsDlg->SetDefaultOutputName(name);
  UpdateDefaultLogName();
  UpdateTitle();
  AppendOutput(win::Format(kvo2::LoadText(226).c_str(), path.c_str()) + u"\n");
  UpdateCommandUI();
}

void CMainFrame::AppendOutput(const std::u16string& text) {
  Info().WriteLogLine(text);
  mOutput->AppendText(ToQ(text));
}

void CMainFrame::UpdateTitle() {
  std::u16string document = kvo2::LoadText(128);
  document = document.substr(0, document.find(u'\n'));
  std::u16string toolpath = mToolpathName.empty() ? kvo2::LoadText(221) : mToolpathName;
  setWindowTitle(ToQ(document + u" - " + kvo2::LoadText(220) + toolpath));
}

void CMainFrame::UpdatePostPaneTitle() {
  Pane(2)->setWindowTitle(ToQ(kvo2::LoadText(222) + (mPostName.empty() ? kvo2::LoadText(221) : mPostName)));
}

void CMainFrame::UpdateDefaultLogName() {
  if (mToolpathName.empty() || mPostName.empty() || !mOptionsDlg) return;
  mOptionsDlg->SetDefaultLogName(Info().BuildOutputPath(true) + u".log");
}

void CMainFrame::ShowBlockProgress(int32_t block) {
  QLabel* pane = StatusPane(ID_INDICATOR_BLOCK);
  if (block < 0) {
    pane->clear();
    return;
  }
  pane->setText(ToQ(win::Format(u"%s %d\\%d", kvo2::LoadText(210).c_str(), block, mBlockCount)));
}

void CMainFrame::ShowStepMode(bool on) { StatusPane(ID_INDICATOR_STEP)->setText(on ? kvo2::Text(219) : QString()); }

bool CMainFrame::IsCommandEnabled(UINT id) const {
  bool loaded = !mToolpathName.empty() && !mPostName.empty();
  switch (id) {
    case ID_OPEN_TOOLPATH: return !mRunning;
    case ID_LOAD_SELECTED_POST: return !mRunning && !mPostsDlg->GetSelectedPost().empty();
    case ID_MACHINE_SIMULATOR: return !mRunning && loaded && ReadPostInfo().simulation;
    case ID_RESET_POST_DEFAULTS: return !mRunning && !mPostName.empty();
    case ID_RUN_STEP: return !mRunning && loaded;
    case ID_STOP: return mRunning;
    case ID_STEP_NOTIFY: return mStepping != 0;
    case ID_RUN_CONTINUE: return mRunning;
    case ID_OPEN_REPORT: return !GetReportPath().empty();
    default: return true;
  }
}

void CMainFrame::UpdateCommandUI() {
  for (auto& [id, action] : mActions) action->setEnabled(IsCommandEnabled(id));
  if (mPostsDlg) mPostsDlg->setEnabled(!mRunning);
}

bool CMainFrame::ExecuteCommand(UINT id) {
  if (!IsCommandEnabled(id)) return false;
  switch (id) {
    case ID_OPEN_TOOLPATH: OnOpenToolpath(); break;
    case ID_CLEAR_OUTPUT: OnClearOutput(); break;
    case ID_LOAD_SELECTED_POST: OnLoadSelectedPost(); break;
    case ID_MACHINE_SIMULATOR: OnMachineSimulator(); break;
    case ID_RESET_POST_DEFAULTS: OnResetPostDefaults(); break;
    case ID_RUN_STEP: OnRunStep(); break;
    case ID_STOP: OnStop(); break;
    case ID_STEP_WAKE: OnStepWake(); break;
    case ID_STEP_NOTIFY: OnStepNotify(); break;
    case ID_RUN_CONTINUE: OnRunContinue(); break;
    case ID_OPEN_REPORT: OnOpenReport(); break;
    case ID_HELP_FINDER: OnHelp(); break;
    case ID_APP_ABOUT: OnAppAbout(); break;
    case ID_APP_EXIT: close(); break;
    default: return false;
  }
  UpdateCommandUI();
  return true;
}

void CMainFrame::PostCommand(UINT id) {
  QMetaObject::invokeMethod(
      this,
      [this, id] {
        if (!ExecuteCommand(id) && id == ID_RUN_STEP && mAutoMode) {
          // An automatic run that cannot start still ends the program.
          mAutoExitCode = 1;
          close();
        }
      },
      Qt::QueuedConnection);
}

void CMainFrame::OnOpenToolpath() {
  std::u16string chosen;
  std::u16string dir = Info().GetToolpathDir();
  if (kvo2::IsInteractive()) {
    chosen = FromQ(QFileDialog::getOpenFileName(this, QString(), ToQ(dir), QStringLiteral("Toolpath Files (*.kvo2)")));
  } else {
    char16_t file[MAX_PATH] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = u"Toolpath Files (*.kvo2)\0*.kvo2\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = dir.c_str();
    ofn.lpstrDefExt = u"KVO2";
    ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_LONGNAMES;
    if (GetOpenFileNameW(&ofn)) chosen = file;
  }
  if (!chosen.empty()) {
    std::u16string folder(win::PathParent(chosen));
    Info().SetToolpathDir(folder);
    mOptionsDlg->ShowToolpathDir(folder);
    std::u16string name(win::PathFileName(chosen));
    size_t dot = name.rfind(u'.');
    LoadToolpath(dot == std::u16string::npos ? name : name.substr(0, dot));
  }
  // Whatever was chosen, the output directory is the current directory again.
  if (!Info().GetOutputDir().empty()) SetCurrentDirectoryW(Info().GetOutputDir().c_str());
}

void CMainFrame::OnClearOutput() { mOutput->ClearText(); }

void CMainFrame::OnLoadSelectedPost() { LoadPost(mPostsDlg->GetSelectedPost()); }

void CMainFrame::OnResetPostDefaults() {
  std::vector<interaction_item> records(kInteractionRecords + 1);
  if (!reset_interaction_values(records.data())) return;
  mCurrentPostDlg->FillGrid(records.data(), false, mPostName);
}

void CMainFrame::OnRunStep() {
  if (!mRunning) {
    // Nobody steps an automatic run: a post that asks for single steps runs through.
    set_single_step_hook(mAutoMode ? nullptr : kvo2::HookStepWait);
    if (!StartRun()) {
      if (mAutoMode) {
        mAutoExitCode = 1;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
      }
      return;
    }
  }
  kvo2::SetRunFlags(kvo2::kRunStep);
}

void CMainFrame::OnRunContinue() { kvo2::SetRunFlags(kvo2::kRunContinue); }

void CMainFrame::OnStop() {
  kvo2::SetRunFlags(kvo2::kRunStop);
  ShowBlockProgress(-1);
}

void CMainFrame::OnStepWake() { kvo2::SetRunFlags(kvo2::kRunWake); }

void CMainFrame::OnStepNotify() { kvo2::SetRunFlags(kvo2::kRunStepNotify | kvo2::kRunWake); }

std::u16string CMainFrame::GetReportPath() const {
  if (mPostName.empty()) return {};
  std::u16string path = win::JoinPath(Info().GetPostsDir(), mPostName + u".mht");
  return PathFileExistsW(path.c_str()) ? path : std::u16string();
}

void CMainFrame::OpenDocument(const std::u16string& path) {
  intptr_t code = reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, u"open", path.c_str(), nullptr, u".", SW_SHOWNORMAL));
  if (code <= 32) AppendOutput(kvo2::OpenFailureText(path, code) + u"\n");
}

void CMainFrame::OpenInEditor(const std::u16string& path) {
  win::LaunchResult started = Info().OpenInEditor(path);
  if (started.status == win::LaunchStatus::FailedToStart) AppendOutput(kvo2::StartFailureText(started, path) + u"\n");
}

void CMainFrame::OnOpenReport() {
  std::u16string path = GetReportPath();
  if (!path.empty()) OpenDocument(path);
}

void CMainFrame::OnHelp() {
  std::u16string parent(win::PathParent(win::InstallDir()));
  std::u16string help = win::JoinPath(parent, u"KVO2.chm");
  if (PathFileExistsW(help.c_str())) OpenDocument(help);
}

void CMainFrame::OnAppAbout() {
  CAboutDlg dialog(this);
  if (kvo2::IsInteractive()) {
    dialog.exec();
    return;
  }
  // Without a screen the platform's message box answers for the dialog.
  ShowMessage(FromQ(dialog.findChild<QLabel*>("1011")->text()), MB_OK);
}

void CMainFrame::OnMachineSimulator() {
  SimulatorRequest request;
  request.simulationFile = Info().BuildOutputPath(true) + u".sim";
  if (!PathFileExistsW(request.simulationFile.c_str())) {
    if (!mNoMessages) ShowMessage(kvo2::LoadText(224), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  KVO2PostInfo post = ReadPostInfo();
  request.asciiFile = win::JoinPath(Info().GetOutputDir(),
                                    Info().GetOutputName() + u"." + Info().GetOutputExt() + u".asc");
  request.machineName = Utf16(post.simulationName);
  for (int i = 0; i < 3; ++i) request.origin[i] = post.origin[i];
  request.partTol = mPartTol;
  request.partOffset = mPartOffset;
  Info().SetNoMessages(mNoMessages);
  SimulatorStart start = PrepareSimulator(Info(), request);
  win::LaunchResult started = LaunchSimulator(start);
  if (!start.argv.empty() && started.status == win::LaunchStatus::FailedToStart)
    AppendOutput(kvo2::StartFailureText(started, request.simulationFile) + u"\n");
}

void CMainFrame::WriteRunLogHeader() {
  Info().DeleteLogFile();
  Info().WriteLogLine(kvo2::LoadText(230) + GetCommandLineW());
  Info().WriteLogLine(kvo2::LoadText(231) + Info().GetPostsDir());
  Info().WriteLogLine(kvo2::LoadText(232) + mPostName);
  Info().WriteLogLine(kvo2::LoadText(233) + Info().GetToolpathDir());
  Info().WriteLogLine(kvo2::LoadText(234) + mToolpathName);
  Info().WriteLogLine(kvo2::LoadText(235) + Info().BuildOutputPath(true));
  Info().WriteLogLine(kvo2::LoadText(236) + win::Format(u"%d", mBlockCount));
}

void CMainFrame::LogRunTime(bool start) {
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (start) {
    mRunStart = now;
    Info().WriteLogLine(kvo2::LoadText(237) + LocalTimeText(now));
    return;
  }
  Info().WriteLogLine(kvo2::LoadText(238) + LocalTimeText(now));
  Info().WriteLogLine(win::Format(kvo2::LoadText(239).c_str(), static_cast<long long>(now - mRunStart)));
}

void CMainFrame::SetRunningState(bool running) {
  mRunning = running;
  mPostsDlg->setEnabled(!running);
  mOptionsDlg->SetRunning(running);
  UpdateCommandUI();
}

bool CMainFrame::StartRun() {
  WriteRunLogHeader();
  std::u16string output = Info().BuildOutputPath(true);
  if (PathFileExistsW(output.c_str()) && !mNoMessages && !mOverride) {
    std::u16string question = win::Format(kvo2::LoadText(223).c_str(), output.c_str());
    Info().WriteLogLine(question);
    // No is the default: a box nobody answers never overwrites.
    if (ShowMessage(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return false;
  }
  LogRunTime(true);
  std::vector<interaction_item> engineValues(kInteractionRecords + 1);
  if (!get_interaction_values(engineValues.data())) return false;
  std::vector<interaction_item> values = mCurrentPostDlg->ReadGrid();
  for (size_t i = 0; i < values.size() && values[i].kind != 0 && i < engineValues.size(); ++i)
    values[i].variable = engineValues[i].variable;
  mOutput->ClearText();
  SetRunningState(true);
  Info().LogInteractionValues(values.data());
  kvo2::ClearRunFlags();

  kvo2::RunParameters parameters;
  parameters.items = values;
  parameters.outputName = Utf8(Info().BuildOutputPath(false));
  parameters.setupTemplate = Utf8(mSetupTemplate);
  parameters.toolsTemplate = Utf8(mToolsTemplate);
  parameters.partTolerance = Utf8(mPartTol);
  parameters.reportOnly = mReportOnly;
  mRunThread = kvo2::StartRunThread(parameters);
  if (!mRunThread) {
    SetRunningState(false);
    return false;
  }
  return true;
}

void CMainFrame::OnPrintMessage(const std::string& text, bool error) {
  std::u16string wide = Utf16(text);
  AppendOutput(wide);
  if (error && !mNoMessages && !mClosing) ShowMessage(wide, MB_OK | MB_ICONERROR);
}

void CMainFrame::OnProgressExec(int32_t counter) {
  mProgress->setValue(std::min(counter, mProgress->maximum()));
  ShowBlockProgress(counter);
}

void CMainFrame::OnSingleStep(bool on) {
  mStepping = on ? 1 : 0;
  ShowStepMode(on);
  UpdateCommandUI();
}

int32_t CMainFrame::OnShellExecuteMessage(const std::string& command) {
  return kvo2::RunSystemCommand(Info(), mBatchCounter, Utf16(command),
                                [this](const std::u16string& line) { AppendOutput(line + u"\n"); });
}

void CMainFrame::OnGetRoot(char* buffer) { CopyText(buffer, 500, Utf8(GetProductFolder())); }

void CMainFrame::OnGetString(int32_t number, char* buffer) {
  std::u16string text = kvo2::LoadText(static_cast<UINT>(number));
  if (!text.empty()) CopyText(buffer, message_buffer_size, Utf8(text));
}

void CMainFrame::OnFinishExec(int32_t result, bool nameChanged, const std::string& outputName) {
  LogRunTime(false);
  SetRunningState(false);
  mStepping = 0;
  ShowStepMode(false);
  std::u16string verdict = kvo2::LoadText(result != 0 ? 215 : 216);
  Info().WriteLogLine(verdict);
  if (!mAutoMode && !mNoMessages && !mClosing)
    ShowMessage(verdict, MB_OK | (result != 0 ? MB_ICONEXCLAMATION : MB_ICONERROR));
  mProgress->setValue(0);
  if (!mAutoMode && !mClosing && mOptionsDlg->DisplayGCode() && result != 0) {
    std::u16string file = nameChanged ? Utf16(outputName) : win::JoinPath(Info().GetOutputDir(), Utf16(outputName));
    OpenInEditor(file);
  }
  // The input toolpath goes only after a run that succeeded.
  if (mOptionsDlg->DeleteInputFile() && result != 0) {
    std::u16string input = win::JoinPath(Info().GetToolpathDir(), mToolpathName + u".KVO2");
    if (PathFileExistsW(input.c_str())) DeleteFileW(input.c_str());
  }
  if (mRunThread && !mClosing) {
    // The worker ends right after this message; its handle is closed once it has.
    HANDLE thread = mRunThread;
    mRunThread = nullptr;
    QTimer::singleShot(0, this, [thread]() mutable { kvo2::JoinRunThread(thread); });
  }
  mAutoExitCode = result != 0 ? 0 : 1;
  if (mAutoMode && !mClosing) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
