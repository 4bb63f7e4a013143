#pragma once
// A main frame under Qt's offscreen platform with the engine started, the sample post MILL3X
// compiled into the test's posts folder and the sample toolpath MILL3X_DEMO beside it.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>

#include "foundation/config/lang_resource_manager.h"
#include "platform/win/module.h"
#include "platform/win/paths.h"
#include "post/engine/language/lexer.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/toolpath_index.h"
#include "post/runner/main_frame.h"
#include "post/runner/run_thread.h"
#include "post/runner/runner_ui.h"
#include "post/runner/tests/runner_test_env.h"

namespace kvo2test {

inline QApplication& TestApplication() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kvostudio_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

class FrameTest : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    TestApplication();
    std::u16string library =
        win::JoinPath(CKorLangResourceManager::GetInstance()->GetResourcePath().GetString(), u"kvores.dll");
    kvo2::SetResourceModule(LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_NE(kvo2::ResourceModule(), nullptr);
    set_reg(HKEY_CURRENT_USER, kRunnerKey, u"PostsDir", path16(root / "posts"));
    set_reg(HKEY_CURRENT_USER, kRunnerKey, u"ToolpathDir", path16(root / "toolpaths"));
    set_reg(HKEY_CURRENT_USER, kRunnerKey, u"OutputDir", path16(root / "output"));
    std::filesystem::path examples = KVO_EXAMPLES;
    for (const char* file : {"MILL3X.ex2", "MILL3X.df2", "MILL3X_setup.txt"})
      std::filesystem::copy_file(examples / "posts" / file, root / "posts" / file);
    std::filesystem::copy_file(examples / "toolpaths" / "MILL3X_DEMO.KVO2", root / "toolpaths" / "MILL3X_DEMO.KVO2");
    std::string compile = std::string("cd '") + (root / "posts").string() + "' && '" + KVOBUILD_PATH +
                          "' MILL3X.ex2 > /dev/null";
    ASSERT_EQ(std::system(compile.c_str()), 0);

    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->Create());
    kvo2::InstallEngineHooks();
    engine_init("kvostudio", false);
  }
  void TearDown() override {
    frame.reset();
    kvo2::SetRunFunction(nullptr);
    // The next test's engine start forgets the index without freeing it.
    free_toolpath_index();
    free_post();
    lexer_close();
    RunnerTest::TearDown();
  }

  // Lets Qt and the message queue run until done() holds (at most a few seconds).
  template <typename F>
  bool process_until(F done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > 10000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      kvo2::PumpFrameMessages();
    }
    return true;
  }

  void load_samples() {
    frame->LoadPost(u"MILL3X");
    frame->LoadToolpath(u"MILL3X_DEMO");
  }

  std::unique_ptr<CMainFrame> frame;
};

}  // namespace kvo2test
