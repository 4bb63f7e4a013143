#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "nc/triangulation/testing/ball_reference.h"

namespace {

using meshtest::BallDropCentre;
using meshtest::BallPushContact;
using meshtest::CTriangleSoup;
using P3 = CALVec3d<double>;

// The rectangle from a to c (corners a, b, c, d in order) as two triangles.
void Quad(CTriangleSoup& soup, const P3& a, const P3& b, const P3& c, const P3& d) {
  soup.push_back({{a, b, c}});
  soup.push_back({{a, c, d}});
}

TEST(BallReference, DropOnPlanesGrooveAndVertex) {
  const double r = 3.0;
  CTriangleSoup flat;
  Quad(flat, {-20, -20, 2}, {20, -20, 2}, {20, 20, 2}, {-20, 20, 2});
  EXPECT_NEAR(*BallDropCentre(flat, 0.3, 0.4, r), 5.0, 1e-12);
  // A plane z = 0.5 x: the centre stands R sqrt(1 + m^2) above it.
  CTriangleSoup tilted;
  Quad(tilted, {-20, -20, -10}, {20, -20, 10}, {20, 20, 10}, {-20, 20, -10});
  EXPECT_NEAR(*BallDropCentre(tilted, 1.5, 2.0, r), 0.75 + r * std::sqrt(1.25), 1e-12);
  // A V-groove of walls rising at 30 degrees: the centre over its bottom is R / cos 30 up.
  const double t = std::tan(std::numbers::pi / 6);
  CTriangleSoup groove;
  Quad(groove, {-20, -20, 20 * t}, {0, -20, 0}, {0, 20, 0}, {-20, 20, 20 * t});
  Quad(groove, {0, -20, 0}, {20, -20, 20 * t}, {20, 20, 20 * t}, {0, 20, 0});
  EXPECT_NEAR(*BallDropCentre(groove, 0, 1, r), r / std::cos(std::numbers::pi / 6), 1e-12);
  // Off the middle the ball rests on one wall only.
  EXPECT_NEAR(*BallDropCentre(groove, 4, 1, r), 4 * t + r / std::cos(std::numbers::pi / 6), 1e-12);
  // A needle whose tip at (0, 0, 10) is the highest point: a ball beside the tip rests on it.
  CTriangleSoup needle = {{{{0, 0, 10}, {50, -1, 0}, {50, 1, 0}}}};
  EXPECT_NEAR(*BallDropCentre(needle, -0.6, 0.8, 2.0), 10 + std::sqrt(3.0), 1e-12);
  EXPECT_FALSE(BallDropCentre(needle, -5, 0, 2.0));
}

TEST(BallReference, PushAgainstWallAndEdge) {
  const double r = 1.0;
  CTriangleSoup wall;
  Quad(wall, {5, -10, -10}, {5, 10, -10}, {5, 10, 10}, {5, -10, 10});
  EXPECT_NEAR(*BallPushContact(wall, {0, 0, 0}, {10, 0, 0}, r), 0.4, 1e-12);
  EXPECT_NEAR(*BallPushContact(wall, {0, 3, 1}, {10, 3, 1}, r), 0.4, 1e-12);
  EXPECT_FALSE(BallPushContact(wall, {0, 0, 0}, {3, 0, 0}, r));
  EXPECT_EQ(*BallPushContact(wall, {4.5, 0, 0}, {0, 0, 0}, r), 0.0);
  // A floor beginning at x = 5: a ball half a radius above it meets the edge x = 5 first.
  CTriangleSoup step;
  Quad(step, {5, -10, 0}, {15, -10, 0}, {15, 10, 0}, {5, 10, 0});
  EXPECT_NEAR(*BallPushContact(step, {0, 0, 0.5}, {10, 0, 0.5}, r), (5 - std::sqrt(0.75)) / 10, 1e-12);
  // Coming down onto the floor: its face.
  EXPECT_NEAR(*BallPushContact(step, {8, 0, 5}, {8, 0, -5}, r), 0.4, 1e-12);
  // Along the floor's edge towards its corner (5, 10, 0): the ball meets the corner at y = 11.
  EXPECT_NEAR(*BallPushContact(step, {5, 14, 0}, {5, 6, 0}, r), 0.375, 1e-12);
  // Towards the corner on a slant, in the plane of the floor: |(3, 13) + s (2, -3) - (5, 10)| = 1.
  const double a = 13, b = 2 * (2 * -2 + -3 * 3), c = 4 + 9 - 1;
  EXPECT_NEAR(*BallPushContact(step, {3, 13, 0}, {5, 10, 0}, r), (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a), 1e-12);
}

// Dropping is pushing straight down: both references agree on a random soup.
TEST(BallReference, DropAgreesWithPushingDown) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-5, 5);
  CTriangleSoup soup;
  for (int k = 0; k < 60; ++k) {
    const P3 c(u(random), u(random), u(random));
    soup.push_back({{c, c + P3(u(random), u(random), u(random)) * 0.4, c + P3(u(random), u(random), u(random)) * 0.4}});
  }
  int hits = 0;
  for (int k = 0; k < 300; ++k) {
    const double x = u(random);
    const double y = u(random);
    const std::optional<double> drop = BallDropCentre(soup, x, y, 0.7);
    const std::optional<double> push = BallPushContact(soup, {x, y, 100}, {x, y, -100}, 0.7);
    ASSERT_EQ(drop.has_value(), push.has_value());
    if (!drop) continue;
    ++hits;
    EXPECT_NEAR(*drop, 100 - 200 * *push, 1e-9);
  }
  EXPECT_GT(hits, 100);
}

}  // namespace
