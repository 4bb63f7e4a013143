#include <gtest/gtest.h>

#include <cmath>

#include "nc/projection/cutters/find_root.h"

namespace {

struct SLine {
  double root;
  int* calls;
  double operator()(double x) const {
    ++*calls;
    return x - root;
  }
};

TEST(FindRootTest, LinearRootBelowToleranceWithEitherBoundOrder) {
  int calls = 0;
  CALFindRoot<SLine> finder(SLine{0.3, &calls});
  for (auto [a, b] : {std::pair{-1.0, 1.0}, std::pair{1.0, -1.0}}) {
    const double x = finder.FindRoot(a, b);
    EXPECT_LT(std::fabs(x - 0.3), 1e-11) << a << " " << b;
  }
}

}  // namespace
