// Math types: composition order of transformations, inverses, flags, tolerances.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/kernel/core/box.h"
#include "platform/kernel/core/transf.h"

namespace {

const double kPi = std::numbers::pi;

void ExpectNear(const SPAposition& a, const SPAposition& b) {
  EXPECT_TRUE(same_point(a, b, 1e-12)) << a.x() << " " << a.y() << " " << a.z() << " vs " << b.x() << " " << b.y()
                                       << " " << b.z();
}

// a * b applies a first, then b: a list of placements composes in list order.
TEST(Transf, CompositionAppliesLeftOperandFirst) {
  const SPAtransf move = translate_transf(SPAvector(10, 0, 0));
  const SPAtransf turn = rotate_transf(kPi / 2, SPAvector(0, 0, 1));
  const SPAposition p(1, 2, 3);
  ExpectNear(p * (move * turn), SPAposition(-2, 11, 3));  // moved to (11, 2, 3), then turned
  ExpectNear(p * (turn * move), SPAposition(8, 1, 3));    // turned to (-2, 1, 3), then moved
  ExpectNear(p * (move * turn), (p * move) * turn);

  // Three placements with scale and reflection, composed both ways round the brackets.
  const SPAtransf scale = scale_transf(2.5);
  const SPAtransf mirror = reflect_transf(SPAvector(1, 1, 0));
  const SPAtransf all = move * turn * scale * mirror;
  ExpectNear(p * all, (((p * move) * turn) * scale) * mirror);
  ExpectNear(p * (move * (turn * (scale * mirror))), p * all);
  // Vectors take no translation; directions keep length one.
  const SPAvector v(0, 1, 0);
  EXPECT_TRUE(same_vector(v * (move * turn * scale), SPAvector(-2.5, 0, 0), 1e-12));
  EXPECT_NEAR((SPAunit_vector(1, 1, 0) * all).len(), 1.0, 1e-15);
}

TEST(Transf, InverseUndoes) {
  const SPAtransf t = rotate_transf(0.3, SPAvector(1, 2, 3)) * translate_transf(SPAvector(4, -5, 6)) *
                      scale_transf(0.5) * reflect_transf(SPAvector(0, 0, 1));
  const SPAposition p(7, 8, -9);
  ExpectNear(p * t * t.inverse(), p);
  ExpectNear(p * t.inverse() * t, p);
  EXPECT_TRUE((t * t.inverse()).identity());
}

TEST(Transf, FlagsFollowTheMatrix) {
  struct Case {
    const char* name;
    SPAtransf transform;
    bool rotate, reflect, shear, identity;
  };
  const SPAmatrix stretch({2, 0, 0}, {0, 1, 0}, {0, 0, 1});
  const Case cases[] = {
      {"identity", SPAtransf(), false, false, false, true},
      {"translation", translate_transf(SPAvector(1, 0, 0)), false, false, false, false},
      {"rotation", rotate_transf(1.0, SPAvector(0, 1, 0)), true, false, false, false},
      {"scale", scale_transf(3), false, false, false, false},
      {"negative scale", scale_transf(-3), false, true, false, false},
      {"axis mirror", reflect_transf(SPAvector(0, 0, 1)), false, true, false, false},
      {"oblique mirror", reflect_transf(SPAvector(1, 1, 0)), true, true, false, false},
      {"stretch", SPAtransf(stretch, SPAvector(), 1), false, false, true, false},
      {"full turn", rotate_transf(2 * kPi, SPAvector(0, 0, 1)), false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.transform.rotate(), c.rotate);
    EXPECT_EQ(c.transform.reflect(), c.reflect);
    EXPECT_EQ(c.transform.shear(), c.shear);
    EXPECT_EQ(c.transform.identity(), c.identity);
  }
  // Two mirrors make a rotation.
  const SPAtransf twice = reflect_transf(SPAvector(0, 0, 1)) * reflect_transf(SPAvector(1, 0, 0));
  EXPECT_FALSE(twice.reflect());
  EXPECT_NEAR(scale_transf(-3).scaling(), 3, 0);
}

TEST(Tolerance, ScopeSetsAndRestores) {
  EXPECT_EQ(SPAresabs, 1e-6);
  EXPECT_EQ(SPAresnor, 1e-10);
  EXPECT_EQ(SPAresfit, 1e-3);
  {
    tolerance_scope scope(SPAresabs, 1e-3);
    EXPECT_EQ(SPAresabs, 1e-3);
    EXPECT_TRUE(same_point(SPAposition(0, 0, 0), SPAposition(5e-4, 0, 0)));
    EXPECT_TRUE(is_zero(5e-4));
  }
  EXPECT_EQ(SPAresabs, 1e-6);
  EXPECT_FALSE(same_point(SPAposition(0, 0, 0), SPAposition(5e-4, 0, 0)));
  EXPECT_TRUE(is_equal(1.0, 1.0 + 5e-7));
  EXPECT_FALSE(is_less_than(1.0, 1.0 + 5e-7));
  EXPECT_TRUE(is_less_than(1.0, 1.0 + 2e-6));
  EXPECT_TRUE(is_greater_than(1.0 + 2e-6, 1.0));
}

TEST(Vectors, DirectionsAndBoxes) {
  EXPECT_TRUE(parallel(SPAvector(1, 0, 0), SPAvector(3, 0, 0)));
  EXPECT_TRUE(antiparallel(SPAvector(1, 0, 0), SPAvector(-3, 0, 0)));
  EXPECT_TRUE(biparallel(SPAvector(1, 0, 0), SPAvector(-3, 0, 0)));
  EXPECT_FALSE(parallel(SPAvector(1, 0, 0), SPAvector(1, 1e-6, 0)));
  EXPECT_TRUE(perpendicular(SPAvector(1, 0, 0), SPAvector(0, 0, 2)));
  EXPECT_EQ(SPAunit_vector(0, 0, 0).len(), 0);  // no direction stays zero
  EXPECT_DOUBLE_EQ(SPAunit_vector(3, 4, 0).x(), 0.6);
  EXPECT_DOUBLE_EQ((SPAvector(1, 0, 0) * SPAvector(0, 1, 0)).z(), 1);

  SPAbox box(SPAposition(1, 1, 1), SPAposition(-1, 2, 0));
  box |= SPAposition(5, 0, 0);
  EXPECT_TRUE(box.contains(SPAposition(4, 1.5, 0.5)));
  EXPECT_FALSE(box.contains(SPAposition(4, 2.5, 0.5)));
  EXPECT_TRUE(box && SPAbox(SPAposition(5, 2, 1)));
  EXPECT_FALSE(box && SPAbox(SPAposition(6, 2, 1)));
  EXPECT_TRUE(SPAbox().empty());
  EXPECT_TRUE((SPAinterval(0, 1) & SPAinterval(2, 3)).empty());
  EXPECT_DOUBLE_EQ((SPAinterval(0, 1) | SPAinterval(2, 3)).length(), 3);
}

}  // namespace
