// Every test of the engine runs in a post session of its own, made before the test's fixture and
// current on the test's thread until the fixture is gone: no state of one test reaches the next.

#include <gtest/gtest.h>

#include <memory>

#include "post/engine/run/post_session.h"

namespace {

class fresh_session_listener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    session_ = std::make_unique<post_session>();
    scope_ = std::make_unique<session_scope>(*session_);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    scope_.reset();
    session_.reset();
  }

 private:
  std::unique_ptr<post_session> session_;
  std::unique_ptr<session_scope> scope_;
};

[[maybe_unused]] const bool listening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new fresh_session_listener);
  return true;
}();

}  // namespace
