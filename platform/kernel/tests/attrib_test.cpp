// Attributes: chain order, unhook and move, events reaching every attribute of the chain in
// order, the generic attributes' action table, copies and tags.

#include <gtest/gtest.h>

#include "platform/kernel/core/attrib_tag.h"
#include "platform/kernel/core/entity_api.h"
#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/core/generic_attrib.h"
#include "platform/kernel/core/transf.h"
#include "platform/kernel/testing/test_entities.h"

namespace {

using Events = std::vector<std::string>;

std::vector<ENTITY*> ChainOf(const ENTITY* entity) {
  std::vector<ENTITY*> chain;
  const ATTRIB* previous = nullptr;
  for (ATTRIB* a = entity->attrib(); a; a = a->next()) {
    EXPECT_EQ(a->previous(), previous);
    EXPECT_EQ(a->owner(), entity);
    chain.push_back(a);
    previous = a;
  }
  return chain;
}

class Attributes : public ::testing::Test {
 protected:
  void SetUp() override {
    live_ = live_entity_count();
    kernel_test::test_attrib_events().clear();
  }
  void TearDown() override {
    for (ENTITY* e : made_)
      if (is_live_entity(e)) e->lose();
    EXPECT_EQ(live_entity_count(), live_);
  }
  TEST_ENTITY* Make(int number) {
    auto* e = new TEST_ENTITY(number);
    made_.push_back(e);
    return e;
  }
  static Events& Log() { return kernel_test::test_attrib_events(); }
  static std::string Id(const ENTITY* e) { return std::to_string(e->tag()); }

  size_t live_ = 0;
  std::vector<ENTITY*> made_;
};

TEST_F(Attributes, ChainKeepsOrderThroughUnhookAndMove) {
  TEST_ENTITY* a = Make(1);
  TEST_ENTITY* b = Make(2);
  auto* first = new TEST_ATTRIB(a, 1);
  auto* second = new TEST_ATTRIB(a, 2);
  auto* third = new TEST_ATTRIB(a, 3);
  EXPECT_EQ(ChainOf(a), (std::vector<ENTITY*>{first, second, third}));
  second->unhook();
  EXPECT_EQ(second->owner(), nullptr);
  EXPECT_EQ(ChainOf(a), (std::vector<ENTITY*>{first, third}));
  second->move(b);
  first->move(b);
  EXPECT_EQ(ChainOf(a), (std::vector<ENTITY*>{third}));
  EXPECT_EQ(ChainOf(b), (std::vector<ENTITY*>{second, first}));
  third->lose();
  EXPECT_EQ(a->attrib(), nullptr);
  EXPECT_EQ(Log(), (Events{"lose 3"}));
}

TEST_F(Attributes, EventsReachEachAttributeInChainOrder) {
  TEST_ENTITY* survivor = Make(1);
  TEST_ENTITY* loser = Make(2);
  TEST_ENTITY* piece = Make(3);
  for (int n : {1, 2, 3}) new TEST_ATTRIB(survivor, n);
  for (int n : {4, 5}) new TEST_ATTRIB(loser, n);

  split_attrib(survivor, piece);
  EXPECT_EQ(Log(), (Events{"split 1 new " + Id(piece), "split 2 new " + Id(piece), "split 3 new " + Id(piece)}));
  Log().clear();
  merge_attrib(survivor, loser);
  EXPECT_EQ(Log(), (Events{"merge 1 other " + Id(loser) + " delete 0", "merge 2 other " + Id(loser) + " delete 0",
                           "merge 3 other " + Id(loser) + " delete 0", "merge 4 other " + Id(survivor) + " delete 1",
                           "merge 5 other " + Id(survivor) + " delete 1"}));
  Log().clear();
  trans_attrib(survivor, translate_transf(SPAvector(1, 0, 0)));
  reverse_attrib(loser);
  replace_attrib(loser, piece, true);
  to_tolerant_attrib(loser, piece);
  from_tolerant_attrib(loser, piece);
  warp_attrib(loser, nullptr);
  EXPECT_EQ(Log(), (Events{"trans 1", "trans 2", "trans 3", "reverse 4", "reverse 5", "replace 4", "replace 5",
                           "to_tolerant 4", "to_tolerant 5", "from_tolerant 4", "from_tolerant 5", "warp 4", "warp 5"}));
  // apply_transform tells the attributes once per entity and call.
  Log().clear();
  ENTITY_LIST done;
  EXPECT_TRUE(survivor->apply_transform(scale_transf(2), done));
  EXPECT_FALSE(survivor->apply_transform(scale_transf(2), done));
  EXPECT_EQ(Log(), (Events{"trans 1", "trans 2", "trans 3"}));
}

// An attribute that an earlier event took off the chain is not told.
TEST_F(Attributes, AttributeLostByAnEarlierEventIsNotTold) {
  TEST_ENTITY* owner = Make(1);
  new ATTRIB_GEN_INTEGER(owner, "goes", 1, SplitKeep, MergeKeepKept, TransLose);
  new TEST_ATTRIB(owner, 2);
  trans_attrib(owner, translate_transf(SPAvector(0, 1, 0)));
  EXPECT_EQ(Log(), (Events{"trans 2"}));
  EXPECT_EQ(find_named_attrib(owner, "goes"), nullptr);
}

TEST_F(Attributes, CopyTellsEachAttributeOnce) {
  TEST_ENTITY* first = Make(1);
  TEST_ENTITY* second = Make(2);
  first->set_link(second);
  second->set_link(first);  // a cycle
  new TEST_ATTRIB(first, 1);
  new TEST_ATTRIB(first, 2, false);  // not copyable: told, but not copied
  new TEST_ATTRIB(second, 3);
  ENTITY* copy = nullptr;
  ASSERT_TRUE(api_copy_entity(first, copy).ok());
  auto* copied = static_cast<TEST_ENTITY*>(copy);
  auto* copied_second = static_cast<TEST_ENTITY*>(copied->link());
  made_.push_back(copied);
  made_.push_back(copied_second);
  EXPECT_NE(copied_second, second);
  EXPECT_EQ(copied_second->link(), copied);
  EXPECT_EQ(Log(), (Events{"copy 1 copy " + Id(copied), "copy 2 copy " + Id(copied), "copy 3 copy " + Id(copied_second)}));
  // The copyable attributes came along, in their order.
  ASSERT_EQ(ChainOf(copied).size(), 1u);
  EXPECT_EQ(static_cast<TEST_ATTRIB*>(copied->attrib())->number(), 1);
  ASSERT_EQ(ChainOf(copied_second).size(), 1u);
  EXPECT_EQ(static_cast<TEST_ATTRIB*>(copied_second->attrib())->number(), 3);

  // The list form: listed entities first, in their order.
  Log().clear();
  ENTITY_LIST originals, copies;
  originals.add(second);
  originals.add(first);
  ASSERT_TRUE(api_copy_entity_list(originals, copies).ok());
  ASSERT_EQ(copies.count(), 2);
  EXPECT_EQ(static_cast<TEST_ENTITY*>(copies[0])->number(), 2);
  EXPECT_EQ(static_cast<TEST_ENTITY*>(copies[0])->link(), copies[1]);
  made_.push_back(copies[0]);
  made_.push_back(copies[1]);
  EXPECT_EQ(Log().size(), 3u);
}

// The generic attributes' action table, event by event.
TEST_F(Attributes, GenericActionsKeepLoseOrCopy) {
  auto value_on = [](const ENTITY* e, const char* name) -> int {
    const ATTRIB_GEN_NAME* a = find_named_attrib(e, name);
    return a ? static_cast<const ATTRIB_GEN_INTEGER*>(a)->value() : -1;
  };
  struct SplitCase {
    split_action action;
    int on_original, on_piece;
  };
  for (const SplitCase& c : {SplitCase{SplitKeep, 1, -1}, SplitCase{SplitLose, -1, -1}, SplitCase{SplitCopy, 1, 1},
                             SplitCase{SplitCustom, 1, -1}}) {
    SCOPED_TRACE(c.action);
    TEST_ENTITY* original = Make(1);
    TEST_ENTITY* piece = Make(2);
    new ATTRIB_GEN_INTEGER(original, "a", 1, c.action);
    split_attrib(original, piece);
    EXPECT_EQ(value_on(original, "a"), c.on_original);
    EXPECT_EQ(value_on(piece, "a"), c.on_piece);
  }

  struct MergeCase {
    merge_action action;
    bool survivor_has_one;
    int on_survivor, on_loser;
  };
  for (const MergeCase& c : {MergeCase{MergeKeepKept, true, 1, 2}, MergeCase{MergeKeepLost, true, 2, -1},
                             MergeCase{MergeKeepLost, false, 2, -1}, MergeCase{MergeKeepOne, true, 1, 2},
                             MergeCase{MergeKeepOne, false, 2, -1}, MergeCase{MergeLose, true, -1, -1},
                             MergeCase{MergeCustom, true, 1, 2}}) {
    SCOPED_TRACE(testing::Message() << c.action << " " << c.survivor_has_one);
    TEST_ENTITY* survivor = Make(1);
    TEST_ENTITY* loser = Make(2);
    if (c.survivor_has_one) new ATTRIB_GEN_INTEGER(survivor, "a", 1, SplitKeep, c.action);
    new ATTRIB_GEN_INTEGER(loser, "a", 2, SplitKeep, c.action);
    merge_attrib(survivor, loser);
    EXPECT_EQ(value_on(survivor, "a"), c.on_survivor);
    EXPECT_EQ(value_on(loser, "a"), c.on_loser);
  }

  for (trans_action action : {TransIgnore, TransLose, TransApply, TransCustom}) {
    SCOPED_TRACE(action);
    TEST_ENTITY* owner = Make(1);
    new ATTRIB_GEN_INTEGER(owner, "a", 1, SplitKeep, MergeKeepKept, action);
    trans_attrib(owner, translate_transf(SPAvector(1, 2, 3)));
    EXPECT_EQ(value_on(owner, "a"), action == TransLose ? -1 : 1);
  }

  struct CopyCase {
    copy_action action;
    bool on_copy;
    bool value_is_copy;  // an entity value names the copy of what it named
  };
  for (const CopyCase& c : {CopyCase{CopyLose, false, false}, CopyCase{CopyKeep, true, false},
                            CopyCase{CopyCopy, true, true}, CopyCase{CopyCustom, false, false}}) {
    SCOPED_TRACE(c.action);
    TEST_ENTITY* owner = Make(1);
    TEST_ENTITY* linked = Make(2);
    owner->set_link(linked);
    new ATTRIB_GEN_INTEGER(owner, "a", 1, SplitKeep, MergeKeepKept, TransIgnore, c.action);
    new ATTRIB_GEN_ENTITY(owner, "e", linked, SplitKeep, MergeKeepKept, TransIgnore, c.action);
    ENTITY* copy = nullptr;
    ASSERT_TRUE(api_copy_entity(owner, copy).ok());
    auto* copied = static_cast<TEST_ENTITY*>(copy);
    made_.push_back(copied);
    made_.push_back(copied->link());
    EXPECT_EQ(value_on(owner, "a"), 1);  // the original keeps its own
    EXPECT_EQ(value_on(copied, "a"), c.on_copy ? 1 : -1);
    const auto* entity_value = static_cast<const ATTRIB_GEN_ENTITY*>(find_named_attrib(copied, "e"));
    EXPECT_EQ(entity_value != nullptr, c.on_copy);
    if (entity_value) {
      EXPECT_EQ(entity_value->value(), c.value_is_copy ? copied->link() : linked);
    }
  }
}

// A marker with the actions given by number as "split 1, merge 1, transform 1, copy 2" stays on
// its entity through every event and comes along with a copy.
TEST_F(Attributes, MarkerByActionNumbersStaysAndIsCopied) {
  TEST_ENTITY* marked = Make(1);
  TEST_ENTITY* piece = Make(2);
  TEST_ENTITY* merged = Make(3);
  new ATTRIB_GEN_INTEGER(marked, "BaseUcs", 1, split_action(1), merge_action(1), trans_action(1), copy_action(2));
  split_attrib(marked, piece);
  merge_attrib(marked, merged);
  trans_attrib(marked, rotate_transf(1, SPAvector(0, 0, 1)));
  EXPECT_NE(find_named_attrib(marked, "BaseUcs"), nullptr);
  EXPECT_EQ(find_named_attrib(piece, "BaseUcs"), nullptr);
  ENTITY* copy = nullptr;
  ASSERT_TRUE(api_copy_entity(marked, copy).ok());
  made_.push_back(copy);
  EXPECT_NE(find_named_attrib(copy, "BaseUcs"), nullptr);
}

TEST_F(Attributes, TagOutlivesItsOrigin) {
  TEST_ENTITY* owner = Make(1);
  auto* tag = new ATTRIB_TAG(owner, true);
  EXPECT_EQ(tag->origin(), owner);
  EXPECT_TRUE(tag->internal());
  EXPECT_FALSE(tag->origin_lost());
  // Tags are not copied with their owner.
  ENTITY* copy = nullptr;
  ASSERT_TRUE(api_copy_entity(owner, copy).ok());
  EXPECT_EQ(copy->attrib(), nullptr);
  copy->lose();
  owner->lose();
  ASSERT_TRUE(is_live_entity(tag));
  EXPECT_TRUE(tag->origin_lost());
  EXPECT_EQ(tag->origin(), nullptr);
  tag->lose();
  EXPECT_FALSE(is_live_entity(tag));
}

}  // namespace
