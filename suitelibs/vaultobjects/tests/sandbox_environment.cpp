// Each test process keeps its registry hives, data, session and temporary files in a folder of its
// own, so no test reads or changes the user's settings. A second process that a test starts
// (KOR_KORDDL_CHILD set) works in the folder of the test that started it, which removes it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/win/test_sandbox.h"

namespace {

class ChildAwareSandbox : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!getenv("KOR_KORDDL_CHILD")) {
      ASSERT_TRUE(sandbox_.Create("kor_vaultobjects_tests_"));
    }
  }
  void TearDown() override { sandbox_.Remove(); }

 private:
  win::testing::Sandbox sandbox_;
};

[[maybe_unused]] ::testing::Environment* const kSandbox = ::testing::AddGlobalTestEnvironment(new ChildAwareSandbox);

}  // namespace
