// kvostudio: the windowed post runner. It picks a post, a toolpath and options, runs the post on a
// worker thread and shows the output; "-auto" runs unattended and ends with the run (exit code 0
// when the run wrote its program, 1 otherwise).

#include <QApplication>

#include <memory>

#include "post/engine/run/post_session.h"
#include "post/runner/app.h"
#include "post/runner/message_box.h"

int main(int argc, char** argv) {
  kvo2::ChooseHeadlessPlatform(argc, argv);
  QApplication application(argc, argv);
  kvo2::SetInteractive(true);
  kvo2::SetMessageBoxHandler(kvo2::ScreenMessageBoxHandler());

  // The program's one post session, current on the main thread; runs use it on their worker.
  auto session = std::make_unique<post_session>();
  session_scope current(*session);
  CKVO2App app;
  int exitCode = 0;
  if (!app.InitInstance(exitCode)) return exitCode;
  return application.exec();
}
