#pragma once
// For test executables whose tests need no fixture of their own: one sandbox for the whole test
// process, so no test reads or changes the user's registry hives, data or session files. A test
// executable registers it once:
//   KOR_TEST_SANDBOX_ENVIRONMENT("kor_mytests_");

#include <gtest/gtest.h>

#include "platform/win/test_sandbox.h"

namespace win::testing {

class SandboxEnvironment : public ::testing::Environment {
 public:
  explicit SandboxEnvironment(const char* prefix) : prefix_(prefix) {}
  void SetUp() override { ASSERT_TRUE(sandbox_.Create(prefix_)); }
  void TearDown() override { sandbox_.Remove(); }

 private:
  const char* prefix_;
  Sandbox sandbox_;
};

}  // namespace win::testing

#define KOR_TEST_SANDBOX_ENVIRONMENT(prefix)                                   \
  namespace {                                                                  \
  [[maybe_unused]] ::testing::Environment* const kKorSandboxEnvironment =      \
      ::testing::AddGlobalTestEnvironment(new ::win::testing::SandboxEnvironment(prefix)); \
  }
