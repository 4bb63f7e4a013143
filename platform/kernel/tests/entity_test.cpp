// Entities: lists with holes, the live-entity registry and entity ids, method tables, use counts,
// options and the kernel version, and the API frame with interruptions.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/kernel/core/entity_api.h"
#include "platform/kernel/core/entity_registry.h"
#include "platform/kernel/core/options.h"
#include "platform/kernel/save/record_io.h"
#include "platform/kernel/testing/test_entities.h"

ENTITY_TYPE_DECL(COUNTED_ENTITY)

// An entity shared by several owners.
class COUNTED_ENTITY : public TEST_ENTITY {
 public:
  COUNTED_ENTITY() = default;
  COUNTED_ENTITY(const COUNTED_ENTITY&) = default;
  ENTITY_TYPE_MEMBERS(COUNTED_ENTITY)
  bool is_use_counted() const override { return true; }

 protected:
  ~COUNTED_ENTITY() override = default;
};

ENTITY_TYPE_DEF(COUNTED_ENTITY, TEST_ENTITY, "counted_entity", 2)
void COUNTED_ENTITY::save_common(ENTITY_LIST& list) const {
  write_id_level("counted_entity", 2);
  TEST_ENTITY::save_common(list);
}
void COUNTED_ENTITY::restore_common() { TEST_ENTITY::restore_common(); }
void COUNTED_ENTITY::copy_common(ENTITY_LIST& list, const COUNTED_ENTITY* from, SCAN_TYPE reason) {
  TEST_ENTITY::copy_common(list, from, reason);
}

namespace {

TEST(EntityList, HolesKeepIndices) {
  const size_t live = live_entity_count();
  ENTITY* e[20];
  for (int i = 0; i < 20; ++i) e[i] = new TEST_ENTITY(i);
  // Short and long lists (the long one searches through its table).
  for (int size : {5, 20}) {
    SCOPED_TRACE(size);
    ENTITY_LIST list;
    for (int i = 0; i < size; ++i) EXPECT_EQ(list.add(e[i]), i);
    EXPECT_EQ(list.add(e[2]), 2);  // no duplicates
    EXPECT_EQ(list.add(nullptr), -1);
    EXPECT_EQ(list.remove(e[1]), 1);
    EXPECT_EQ(list.remove(e[1]), -1);
    EXPECT_EQ(list.remove(size - 1), size - 1);
    EXPECT_EQ(list.count(), size);
    EXPECT_EQ(list.iteration_count(), size - 2);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(list[2], e[2]);
    EXPECT_EQ(list.lookup(e[3]), 3);
    EXPECT_EQ(list.lookup(e[1]), -1);
    EXPECT_EQ(list[size], nullptr);
    std::vector<ENTITY*> seen;
    list.init();
    for (ENTITY* x; (x = list.next());) seen.push_back(x);
    ASSERT_EQ(seen.size(), static_cast<size_t>(size - 2));
    EXPECT_EQ(seen[0], e[0]);
    EXPECT_EQ(seen[1], e[2]);
    EXPECT_EQ(list.add(e[1]), size);  // back at the end
    ENTITY_LIST copy = list;
    EXPECT_EQ(copy.lookup(e[1]), size);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.lookup(e[0]), -1);
  }
  for (ENTITY* x : e) x->lose();
  EXPECT_EQ(live_entity_count(), live);
}

TEST(EntityRegistry, LiveEntitiesAndIds) {
  const size_t live = live_entity_count();
  ENTITY* a = new TEST_ENTITY(1);
  ENTITY* b = new TEST_ENTITY(2);
  EXPECT_EQ(live_entity_count(), live + 2);
  EXPECT_TRUE(is_live_entity(a));
  int local = 0;
  EXPECT_FALSE(is_live_entity(&local));
  EXPECT_FALSE(is_live_entity(nullptr));
  tag_id_type id = -1;
  ASSERT_TRUE(api_get_entity_id(b, id).ok());
  EXPECT_NE(id, a->tag());
  ENTITY* found = nullptr;
  ASSERT_TRUE(api_get_entity_from_id(id, found).ok());
  EXPECT_EQ(found, b);
  // A copy is a new entity with an id of its own.
  ENTITY* copy = nullptr;
  ASSERT_TRUE(api_copy_entity(b, copy).ok());
  EXPECT_NE(copy->tag(), b->tag());
  ASSERT_TRUE(api_del_entity(b).ok());
  EXPECT_FALSE(is_live_entity(b));
  EXPECT_FALSE(api_get_entity_from_id(id, found).ok());
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(api_get_entity_id(b, id).error_number(), spaacis_api_errmod.message_code(0));
  a->lose();
  copy->lose();
  EXPECT_EQ(live_entity_count(), live);
}

struct NumberArgs : METHOD_ARGS {
  const char* id() const override { return "number_args"; }
  int value = 0;
};
struct OtherArgs : METHOD_ARGS {
  const char* id() const override { return "other_args"; }
};

bool SetNumber(ENTITY* entity, const METHOD_ARGS& args) {
  static_cast<TEST_ENTITY*>(entity)->set_number(static_cast<const NumberArgs&>(args).value);
  return true;
}
bool Negate(ENTITY* entity, const METHOD_ARGS&) {
  auto* e = static_cast<TEST_ENTITY*>(entity);
  e->set_number(-e->number());
  return true;
}

TEST(Methods, OwnTableThenParentAndArgumentTypeChecked) {
  ASSERT_TRUE(TEST_ENTITY::add_method(METHOD_ID("set_number", "number_args"), SetNumber));
  ASSERT_TRUE(TEST_ENTITY_TEXT::add_method(METHOD_ID("negate", "number_args"), Negate));
  EXPECT_FALSE(TEST_ENTITY::add_method(METHOD_ID("nothing", "number_args"), nullptr));
  auto* text = new TEST_ENTITY_TEXT(5, "t", false);
  auto* plain = new TEST_ENTITY(5);
  NumberArgs args;
  args.value = 9;
  // Found in the parent's table.
  EXPECT_TRUE(text->call_method(METHOD_ID("set_number", "number_args"), args));
  EXPECT_EQ(text->number(), 9);
  EXPECT_TRUE(text->call_method(METHOD_ID("negate", "number_args"), args));
  EXPECT_EQ(text->number(), -9);
  // Not in the table of the plain class or its parents.
  EXPECT_FALSE(plain->call_method(METHOD_ID("negate", "number_args"), args));
  EXPECT_EQ(plain->number(), 5);
  // Arguments of another type than the method's.
  EXPECT_FALSE(text->call_method(METHOD_ID("set_number", "number_args"), OtherArgs()));
  EXPECT_FALSE(text->call_method(METHOD_ID("set_number", "other_args"), args));
  EXPECT_EQ(text->number(), -9);
  text->lose();
  plain->lose();
}

TEST(Entity, OwnerLoseAndNonDeletable) {
  auto* owner = new TEST_ENTITY(1);
  auto* attribute = new TEST_ATTRIB(owner, 7);
  auto* on_attribute = new TEST_ATTRIB(attribute, 8);
  ENTITY* top = nullptr;
  ASSERT_TRUE(api_get_owner(on_attribute, top).ok());
  EXPECT_EQ(top, owner);
  const size_t live = live_entity_count();
  kernel_test::test_attrib_events().clear();
  ASSERT_TRUE(api_del_entity(owner).ok());
  // The attribute goes with its owner, and its own attribute with it.
  EXPECT_EQ(live_entity_count(), live - 3);
  EXPECT_EQ(kernel_test::test_attrib_events(), (std::vector<std::string>{"lose 7", "lose 8"}));
  EXPECT_FALSE(api_del_entity(owner).ok());
}

TEST(Options, PushPopSetAndUnknown) {
  option_header* annotation = find_option("annotation");
  ASSERT_NE(annotation, nullptr);
  ASSERT_NE(find_option("logging"), nullptr);
  ASSERT_NE(find_option("distribition_history"), nullptr);
  EXPECT_EQ(find_option("no such option"), nullptr);
  EXPECT_EQ(annotation->count(), 0);
  annotation->push(1);
  EXPECT_TRUE(annotation->on());
  ASSERT_TRUE(api_set_int_option("annotation", 5).ok());
  EXPECT_EQ(annotation->count(), 5);
  annotation->pop();
  EXPECT_EQ(annotation->count(), 0);
  annotation->pop();  // nothing pushed: stays
  EXPECT_EQ(annotation->count(), 0);
  EXPECT_EQ(api_set_int_option("no such option", 1).error_number(), spaacis_api_errmod.message_code(0));
  EXPECT_EQ(api_set_int_option(nullptr, 1).error_number(), spaacis_api_errmod.message_code(0));
}

TEST(Frames, VersionSpanRestoresPreviousVersion) {
  EXPECT_EQ(GET_ALGORITHMIC_VERSION(), kKernelVersion);
  {
    auto outer = SetGlobalAcisVersion(AcisVersion(0, 5, 0));
    EXPECT_EQ(GET_ALGORITHMIC_VERSION(), AcisVersion(0, 5, 0));
    {
      acis_version_span inner(AcisVersion(0, 3, 2));
      EXPECT_EQ(GET_ALGORITHMIC_VERSION().tag(), 302);
      EXPECT_LT(GET_ALGORITHMIC_VERSION(), AcisVersion(0, 5, 0));
    }
    EXPECT_EQ(GET_ALGORITHMIC_VERSION(), AcisVersion(0, 5, 0));
  }
  EXPECT_EQ(GET_ALGORITHMIC_VERSION(), kKernelVersion);
}

TEST(Frames, ErrorsBecomeTheOutcome) {
  EXPECT_TRUE(api_frame([] {}).ok());
  // sys_error inside gives its number.
  outcome result = api_frame([] { sys_error(SAVRES_BAD_DATA); });
  EXPECT_EQ(result.error_number(), SAVRES_BAD_DATA);
  EXPECT_EQ(result.get_error_info(), nullptr);
  // A thrown standard exception gives the generic failure.
  result = api_frame([] { throw std::runtime_error("broken"); });
  EXPECT_EQ(result.error_number(), spaacis_api_errmod.message_code(0));
  ASSERT_NE(result.get_error_info(), nullptr);
  EXPECT_EQ(result.get_error_info()->detail(), "broken");
  // Error information travels with the error; entities are named by id and read while alive.
  auto* a = new TEST_ENTITY(1);
  auto* b = new TEST_ENTITY(2);
  result = api_frame([&] { sys_error(spaacis_api_errmod.message_code(0), std::make_shared<standard_error_info>(a, b)); });
  auto* info = dynamic_cast<standard_error_info*>(result.get_error_info());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->get_entity1(), a);
  b->lose();
  EXPECT_EQ(info->get_entity2(), nullptr);
  ENTITY_LIST named;
  named.add(a);
  const outcome listed = api_frame([&] { sys_error(7, std::make_shared<error_info>(named)); });
  ENTITY_LIST alive;
  static_cast<error_info*>(listed.get_error_info())->get_entities_alive(alive);
  EXPECT_EQ(alive.iteration_count(), 1);
  a->lose();
  alive.clear();
  static_cast<error_info*>(listed.get_error_info())->get_entities_alive(alive);
  EXPECT_EQ(alive.iteration_count(), 0);
  // An outcome raised again keeps number and information; a nested frame catches it.
  const outcome outer = api_frame([&] {
    const outcome inner = api_frame([] { sys_error(42, "inner"); });
    EXPECT_EQ(inner.error_number(), 42);
    check_outcome(inner);
  });
  EXPECT_EQ(outer.error_number(), 42);
  EXPECT_EQ(outer.get_error_info()->detail(), "inner");
  EXPECT_STREQ(find_err_mess(SAVRES_BAD_DATA), "save file data of the wrong type");
  EXPECT_STREQ(find_err_mess(interruption_error()), "kernel operation interrupted");
}

int gChecks = 0;
void InterruptOnThirdCheck() {
  if (++gChecks == 3) interrupt_acis();
}

TEST(Frames, InterruptionIsRaisedAgainAfterEachFrame) {
  // Set inside a frame: the frame's own outcome is fine, but the interruption leaves it.
  bool reached_end = false;
  try {
    api_frame([&] {
      interrupt_acis();
      reached_end = true;
    });
    ADD_FAILURE() << "the frame returned";
  } catch (const kernel_error& error) {
    EXPECT_EQ(error.error_number(), interruption_error());
  }
  EXPECT_TRUE(reached_end);
  // Nested: the inner frame's interruption ends the outer body and leaves the outer frame too.
  bool after_inner = false;
  EXPECT_THROW(api_frame([&] {
                 api_frame([] { interrupt_acis(); });
                 after_inner = true;
               }),
               kernel_error);
  EXPECT_FALSE(after_inner);
  uninterrupt_acis();
  EXPECT_TRUE(api_frame([] {}).ok());

  // A long operation polls the installed check, which interrupts on its third call.
  EXPECT_EQ(set_interrupt_check(InterruptOnThirdCheck), nullptr);
  int caught = 0;
  try {
    api_frame([&] {
      const outcome inner = api_frame([] { kernel_test::long_operation(10); });
      caught = inner.error_number();  // not reached: the interruption leaves the inner frame
    });
  } catch (const kernel_error& error) {
    caught = -error.error_number();
  }
  EXPECT_EQ(caught, -interruption_error());
  EXPECT_EQ(gChecks, 3);
  EXPECT_TRUE(acis_interrupted());
  uninterrupt_acis();
  EXPECT_EQ(set_interrupt_check(nullptr), InterruptOnThirdCheck);
}

TEST(Entity, UseCountsOnlyForCountedClasses) {
  auto* plain = new TEST_ENTITY(1);
  plain->add();
  EXPECT_EQ(plain->use_count(), 0);
  plain->remove();  // not counted: stays
  EXPECT_TRUE(is_live_entity(plain));
  plain->lose();

  auto* shared = new COUNTED_ENTITY;
  shared->add();
  shared->add();
  EXPECT_EQ(shared->use_count(), 2);
  shared->remove();
  EXPECT_TRUE(is_live_entity(shared));
  shared->remove(false);  // no use left, but kept
  EXPECT_EQ(shared->use_count(), 0);
  EXPECT_TRUE(is_live_entity(shared));
  shared->add();
  shared->remove();  // the last use goes: so does the entity
  EXPECT_FALSE(is_live_entity(shared));
}

}  // namespace
