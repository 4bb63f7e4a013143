// The type chain: identity at every level, type tests and names over the test family and two
// classes that share a save name at levels 5 and 6; registrations with a wrong level refused.

#include <gtest/gtest.h>

#include "platform/kernel/core/generic_attrib.h"
#include "platform/kernel/core/kernel_types.h"
#include "platform/kernel/tests/shared_name_classes.h"
#include "platform/kernel/testing/test_entities.h"

namespace {


// Every answer of identity for an entity whose class chain (level 1 first) is given.
void ExpectIdentities(const ENTITY* entity, const std::vector<int>& chain) {
  const int level = static_cast<int>(chain.size());
  EXPECT_EQ(entity->identity(0), chain.back());
  for (int l = 1; l <= level; ++l) EXPECT_EQ(entity->identity(l), chain[l - 1]) << "level " << l;
  EXPECT_EQ(entity->identity(level + 1), -1);
  EXPECT_EQ(entity->identity(level + 5), -1);
  // Negative levels ask the parent one step up: -1 is the parent's own type.
  for (int up = 1; up < level; ++up) EXPECT_EQ(entity->identity(-up), chain[level - 1 - up]) << "level " << -up;
  EXPECT_EQ(entity->identity(-level), ENTITY_TYPE);
}

class TypeChain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(register_kernel_core_types());
    ASSERT_TRUE(kernel_test::register_test_types());
    ASSERT_TRUE(register_shared_name_classes());
  }
};

TEST_F(TypeChain, IdentityTypeTestsAndNamesAtEveryLevel) {
  struct Case {
    ENTITY* entity;
    const char* name;
    std::vector<int> chain;
    std::vector<bool (*)(const ENTITY*)> is;   // the tests that must accept it
    std::vector<bool (*)(const ENTITY*)> not_; // and some that must refuse it
  };
  const std::vector<Case> cases = {
      {new TEST_ENTITY, "test_entity", {TEST_ENTITY_TYPE}, {is_TEST_ENTITY}, {is_TEST_ENTITY_GEOM, is_ATTRIB}},
      {new TEST_ENTITY_GEOM, "test_entity_geom", {TEST_ENTITY_TYPE, TEST_ENTITY_GEOM_TYPE}, {is_TEST_ENTITY, is_TEST_ENTITY_GEOM}, {is_TEST_ENTITY_TEXT}},
      {new TEST_ENTITY_TEXT,
       "test_entity_text",
       {TEST_ENTITY_TYPE, TEST_ENTITY_GEOM_TYPE, TEST_ENTITY_TEXT_TYPE},
       {is_TEST_ENTITY, is_TEST_ENTITY_GEOM, is_TEST_ENTITY_TEXT},
       {is_SHARED_FIVE, is_ATTRIB}},
      {new SHARED_FIVE,
       "shared_name",
       {TEST_ENTITY_TYPE, TEST_ENTITY_GEOM_TYPE, TEST_ENTITY_TEXT_TYPE, CHAIN_FOUR_TYPE, SHARED_FIVE_TYPE},
       {is_TEST_ENTITY_TEXT, is_CHAIN_FOUR, is_SHARED_FIVE},
       {is_SHARED_SIX}},
      {new SHARED_SIX,
       "shared_name",
       {TEST_ENTITY_TYPE, TEST_ENTITY_GEOM_TYPE, TEST_ENTITY_TEXT_TYPE, CHAIN_FOUR_TYPE, SHARED_FIVE_TYPE, SHARED_SIX_TYPE},
       {is_CHAIN_FOUR, is_SHARED_FIVE, is_SHARED_SIX},
       {is_ATTRIB_GEN_NAME}},
      {new ATTRIB_GEN_INTEGER,
       "integer_attrib",
       {ATTRIB_TYPE, ATTRIB_GENERIC_TYPE, ATTRIB_GEN_NAME_TYPE, ATTRIB_GEN_INTEGER_TYPE},
       {is_ATTRIB, is_ATTRIB_GENERIC, is_ATTRIB_GEN_NAME, is_ATTRIB_GEN_INTEGER},
       {is_ATTRIB_GEN_REAL, is_TEST_ENTITY}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.entity->type_name(), c.name);
    ExpectIdentities(c.entity, c.chain);
    for (auto is : c.is) EXPECT_TRUE(is(c.entity));
    for (auto is : c.not_) EXPECT_FALSE(is(c.entity));
    EXPECT_TRUE(is_ENTITY(c.entity));
    c.entity->lose();
  }
  EXPECT_FALSE(is_TEST_ENTITY(nullptr));
  // Type numbers are given at run time, all different.
  const int numbers[] = {ENTITY_TYPE,    ATTRIB_TYPE,     TEST_ENTITY_TYPE, TEST_ENTITY_GEOM_TYPE, TEST_ENTITY_TEXT_TYPE,
                         CHAIN_FOUR_TYPE, SHARED_FIVE_TYPE, SHARED_SIX_TYPE};
  for (size_t i = 0; i < std::size(numbers); ++i) {
    EXPECT_GT(numbers[i], 0);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(numbers[i], numbers[j]);
  }
}

// The registry finds classes by the longest registered start of a chain.
TEST_F(TypeChain, ChainsFindTheirClasses) {
  int matched = 0;
  EXPECT_EQ(find_restore_def({"test_entity", "test_entity_geom", "test_entity_text", "chain_four", "shared_name", "shared_name"}, matched),
            &SHARED_SIX_restore_def);
  EXPECT_EQ(matched, 6);
  EXPECT_EQ(find_restore_def({"test_entity", "test_entity_geom", "test_entity_text", "chain_four", "shared_name"}, matched),
            &SHARED_FIVE_restore_def);
  EXPECT_EQ(matched, 5);
  EXPECT_EQ(find_restore_def({"test_entity", "test_entity_geom", "unknown", "chain_four"}, matched),
            &TEST_ENTITY_GEOM_restore_def);
  EXPECT_EQ(matched, 2);
  EXPECT_EQ(find_restore_def({"unknown"}, matched), nullptr);
  EXPECT_EQ(matched, 0);
  EXPECT_EQ(find_restore_def(SHARED_SIX_TYPE), &SHARED_SIX_restore_def);
  EXPECT_EQ(SHARED_FIVE_subclasses.first, &SHARED_SIX_restore_def);
}

int gWrongType = 0;
int gDuplicateType = 0;
int gBadNameType = 0;
int gChildOfRefusedType = 0;
ENTITY* NoRestore() { return nullptr; }
// A class that says level 5 under a parent at level 3 (the wrong level of a Part), one that
// takes a save name its parent's subclass has, one with a blank in its name, and one below a
// refused class.
constinit restore_def gWrongLevel(&TEST_ENTITY_TEXT_restore_def, "wrong_level", 5, &NoRestore, &gWrongType);
constinit restore_def gDuplicate(&TEST_ENTITY_restore_def, "test_entity_geom", 2, &NoRestore, &gDuplicateType);
constinit restore_def gBadName(&TEST_ENTITY_restore_def, "two words", 2, &NoRestore, &gBadNameType);
constinit restore_def gChildOfRefused(&gWrongLevel, "below_wrong", 6, &NoRestore, &gChildOfRefusedType);

TEST_F(TypeChain, WrongRegistrationsAreRefused) {
  restore_def* const defs[] = {&gWrongLevel, &gDuplicate, &gBadName, &gChildOfRefused};
  for (restore_def* def : defs) {
    SCOPED_TRACE(def->name());
    EXPECT_FALSE(def->enter());
    EXPECT_FALSE(def->enter());  // and stays refused
    EXPECT_EQ(def->type_number(), 0);
  }
  EXPECT_FALSE(enter_restore_defs(defs, 1));
  const std::vector<std::string> refused = refused_registrations();
  ASSERT_EQ(refused.size(), 4u);
  EXPECT_NE(refused[0].find("\"wrong_level\" at level 5"), std::string::npos) << refused[0];
  EXPECT_NE(refused[0].find("\"test_entity_text\" is at level 3"), std::string::npos) << refused[0];
  int matched = 0;
  EXPECT_EQ(find_restore_def({"test_entity", "test_entity_geom", "test_entity_text", "wrong_level"}, matched),
            &TEST_ENTITY_TEXT_restore_def);
  // The good classes are untouched.
  EXPECT_TRUE(TEST_ENTITY_GEOM_restore_def.entered());
}

}  // namespace
