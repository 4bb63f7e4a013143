#include "suitelibs/uibase/long_operation.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using E = CUiLongOperation::eEvent;

TEST(LongOperationTest, ShownWhileAnyUseHoldsItAndTakenDownWhenAScopeIsLeftByAnException) {
  CUiLongOperation::ClearJournal();
  EXPECT_FALSE(CUiLongOperation::IsShown());
  try {
    CUiLongOperation outer;
    {
      CUiLongOperation inner;
      EXPECT_EQ(CUiLongOperation::GetDepth(), 2);
    }
    EXPECT_TRUE(CUiLongOperation::IsShown());
    // Taken down around a step that must not show it, then shown again.
    CUiLongOperation::Stop();
    EXPECT_FALSE(CUiLongOperation::IsShown());
    CUiLongOperation::Start();
    throw std::runtime_error("leaves the scope");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(CUiLongOperation::IsShown());
  CUiLongOperation::Stop();  // nothing left to stop
  EXPECT_EQ(CUiLongOperation::GetDepth(), 0);
  EXPECT_EQ(CUiLongOperation::GetJournal(),
            (std::vector<E>{E::eStart, E::eStart, E::eStop, E::eStop, E::eStart, E::eStop, E::eStop}));
}

}  // namespace
