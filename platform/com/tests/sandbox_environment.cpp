// Each test process of this executable keeps its registry hives, data and temporary files in a
// folder of its own, so no test reads or changes the user's settings (unknown class ids and
// error sources are looked up in HKEY_CLASSES_ROOT).

#include <gtest/gtest.h>

#include "platform/win/test_sandbox.h"

namespace {

class SandboxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(sandbox_.Create("kor_com_tests_")); }
  void TearDown() override { sandbox_.Remove(); }

 private:
  win::testing::Sandbox sandbox_;
};

[[maybe_unused]] ::testing::Environment* const kSandbox = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment);

}  // namespace
