// kvostudio: the windowed post runner. It picks a post, a toolpath and options, runs the post on a
// worker thread and shows the output; "-auto" runs unattended and ends with the run (exit code 0
// when the run succeeded).

#include <QApplication>
#include <QMessageBox>

#include <memory>

#include "platform/win/dialogs.h"
#include "post/engine/run/post_session.h"
#include "post/runner/app.h"
#include "post/runner/main_frame.h"
#include "post/runner/qt_text.h"
#include "post/runner/runner_ui.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  kvo2::SetInteractive(true);
  kvo2::SetMessageBoxHandler([](const std::u16string& text, UINT type) {
    QMessageBox box;
    box.setText(kvo2::ToQ(text));
    box.setWindowTitle(kvo2::Text(128).section(u'\n', 0, 0));
    UINT icon = type & 0xF0;
    box.setIcon(icon == MB_ICONERROR ? QMessageBox::Critical
                : icon == MB_ICONEXCLAMATION ? QMessageBox::Warning
                : icon == MB_ICONQUESTION ? QMessageBox::Question
                                          : QMessageBox::Information);
    if ((type & 0xF) == MB_YESNO) {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.exec();
    return IDOK;
  });

  // The program's one post session, current on the main thread; runs use it on their worker.
  auto session = std::make_unique<post_session>();
  session_scope current(*session);
  CKVO2App app;
  int exitCode = 0;
  if (!app.InitInstance(exitCode)) return exitCode;
  return application.exec();
}
