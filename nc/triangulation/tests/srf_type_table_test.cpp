#include <gtest/gtest.h>

#include "nc/triangulation/projection/srf_type_table.h"

namespace {

using P3f = CALVec3d<float>;

TEST(SrfTypeTable, NewTable) {
  const CALSrfTypeTable table;
  EXPECT_FALSE(table.IsValid());
  EXPECT_EQ(table.MaxOffset(), 0.0f);
  EXPECT_EQ(table.MinOffset(), 1000000.0f);
  for (int t = 0; t < 19; ++t) {
    EXPECT_TRUE(table.On(t));
    EXPECT_FALSE(table.Defined(t));
    EXPECT_EQ(table.Offset(t), 0.0f);
    EXPECT_EQ(table.Translation(t), P3f(0, 0, 0));
  }
  EXPECT_EQ(CALSrfTypeTable::DeletedTypeNumber(), 9);
}

TEST(SrfTypeTable, AddDeleteAndOffsets) {
  CALSrfTypeTable table;
  EXPECT_FALSE(table.AddSurfaceType(9, 1.0f, true));
  EXPECT_FALSE(table.IsValid());
  EXPECT_FALSE(table.Defined(9));
  EXPECT_TRUE(table.AddSurfaceType(3, -0.5f, true));
  EXPECT_FALSE(table.AddSurfaceType(3, 7.0f, false));
  EXPECT_EQ(table.Offset(3), -0.5f);
  EXPECT_TRUE(table.On(3));
  EXPECT_TRUE(table.AddSurfaceType(12, 0.2f, false));
  EXPECT_TRUE(table.IsValid());
  EXPECT_EQ(table.MinOffset(), -0.5f);
  EXPECT_EQ(table.MaxOffset(), 0.2f);
  EXPECT_FALSE(table.On(12));
  table.Delete(12);
  EXPECT_TRUE(table.Defined(12));
  EXPECT_FALSE(table.On(12));
  EXPECT_EQ(table.Offset(12), 0.0f);
  EXPECT_EQ(table.MaxOffset(), 0.0f);
  EXPECT_FALSE(table.AddSurfaceType(12, 0.3f, true));
  // Switched-off types still count; an undefined type can be switched.
  table.SetOnOff(3, false);
  EXPECT_EQ(table.MinOffset(), -0.5f);
  table.SetOnOff(5, false);
  EXPECT_FALSE(table.On(5));
  // Copies are whole.
  const CALSrfTypeTable copy(table);
  CALSrfTypeTable assigned;
  assigned = table;
  for (const CALSrfTypeTable* t : {&copy, static_cast<const CALSrfTypeTable*>(&assigned)}) {
    EXPECT_TRUE(t->IsValid());
    EXPECT_TRUE(t->Defined(12));
    EXPECT_EQ(t->Offset(3), -0.5f);
    EXPECT_FALSE(t->On(5));
  }
  table.Clear();
  EXPECT_FALSE(table.IsValid());
  EXPECT_FALSE(table.Defined(3));
  EXPECT_TRUE(table.On(5));
}

TEST(SrfTypeTable, Translations) {
  CALSrfTypeTable table;
  table.AddSurfaceType(3, 0.0f, true);
  table.SetTranslation(4, P3f(1, 1, 1));
  table.AddTranslation(4, P3f(1, 1, 1));
  EXPECT_EQ(table.Translation(4), P3f(0, 0, 0));
  table.SetTranslation(3, P3f(0, 0, 5));
  table.AddTranslation(3, P3f(1, 0, 0));
  EXPECT_EQ(table.Translation(3), P3f(1, 0, 5));
  table.SetAllTranslations(P3f(2, 3, 4));
  for (int t = 0; t < 19; ++t) EXPECT_EQ(table.Translation(t), P3f(2, 3, 4));
}

TEST(SrfTypeTable, MatchRule) {
  struct SCase {
    int a;
    int b;
    bool match;
  };
  const SCase cases[] = {
      {-9991, 18, true},  {12, -9999, true},   {-9991, -9990, false}, {-9991, 1, false}, {5, -9990, false},
      {-9999, -9991, true}, {-9990, 17, true}, {15, -9990, true},     {7, 7, true},      {9, -9999, true},
      {9, -9991, false},  {2, 3, false},       {-9991, 14, true},     {-9991, 15, false}, {-1, -9999, true},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(MatchSrfType(c.a, c.b), c.match) << c.a << " " << c.b;
    EXPECT_EQ(MatchSrfType(c.b, c.a), c.match) << c.b << " " << c.a;
  }
  EXPECT_TRUE(IsPartSrfType(-9999));
  EXPECT_TRUE(IsPartSrfType(18));
  EXPECT_FALSE(IsPartSrfType(1));
  EXPECT_TRUE(IsCheckSrfType(16));
  EXPECT_FALSE(IsCheckSrfType(-9991));
}

}  // namespace
