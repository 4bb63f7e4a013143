#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/notify/smart_pointer.h"

namespace {

struct Referable : CKorSmartPointerFunctionality {
  int value = 0;
};

CKorSmartPointerManager& Manager() { return *CKorSmartPointerManager::GetInstance(); }

// The text of the error that resolving `pointer` throws, or empty when it does not throw.
std::u16string ResolveError(const CKorSmartPointer& pointer) {
  try {
    pointer.GetPtr();
  } catch (const CKorStringError& error) {
    return error.GetText();
  }
  return {};
}

}  // namespace

TEST(SmartPointer, IdsStartAtOneAndAnObjectKeepsItsId) {
  Referable a, b;
  CKorSmartPointer pa;
  EXPECT_EQ(a.GetSmartID(), -1);
  EXPECT_EQ(a.GetSmartPointer(pa), CKorSmartPointer::eStatusOK);
  EXPECT_EQ(a.GetSmartID(), 1);
  EXPECT_EQ(pa.GetSmartID(), 1);
  EXPECT_EQ(pa.GetPtr(), &a);
  EXPECT_EQ(pa.operator->(), &a);

  CKorSmartPointer again;
  a.GetSmartPointer(again);
  EXPECT_EQ(again.GetSmartID(), 1);

  CKorSmartPointer pb;
  b.GetSmartPointer(pb);
  EXPECT_EQ(pb.GetSmartID(), 2);
  EXPECT_EQ(Manager().GetAttrib(1)->mUseCount, 2);
}

TEST(SmartPointer, PointerWithoutIdResolvesToNullWithoutThrowing) {
  CKorSmartPointer plain;
  CKorSmartPointerTyped<Referable> typed;
  EXPECT_EQ(plain.GetPtr(), nullptr);
  EXPECT_EQ(typed.GetPtr(), nullptr);
  EXPECT_EQ(plain.GetSmartID(), -1);
}

TEST(SmartPointer, TypedPointerResolvesToTheReferableClass) {
  Referable a;
  a.value = 7;
  CKorSmartPointerTyped<Referable> pointer;
  a.GetSmartPointer(pointer);
  EXPECT_EQ(pointer->value, 7);
}

TEST(SmartPointer, DestroyedObjectReadsAsGoneAndItsIdIsFreedByTheLastPointer) {
  auto object = std::make_unique<Referable>();
  CKorSmartPointer first;
  object->GetSmartPointer(first);
  const int32_t id = first.GetSmartID();
  auto copy = std::make_unique<CKorSmartPointer>(first);
  CKorSmartPointer assigned;
  assigned = first;
  EXPECT_EQ(Manager().GetAttrib(id)->mUseCount, 3);

  object.reset();
  for (const CKorSmartPointer* p : {&first, copy.get(), &assigned}) EXPECT_EQ(ResolveError(*p), u"Null pointer");

  // While pointers still hold the id it is not handed out again, even when the search starts at it.
  Manager().SetLastIDForTest(id - 1);
  Referable other;
  other.ActivateSmartPointer();
  EXPECT_NE(other.GetSmartID(), id);
  EXPECT_EQ(ResolveError(first), u"Null pointer");

  copy.reset();
  assigned = CKorSmartPointer();
  first = CKorSmartPointer();
  EXPECT_TRUE(Manager().GetAttrib(id)->IsFree());
  Manager().SetLastIDForTest(id - 1);
  Referable reuser;
  reuser.ActivateSmartPointer();
  EXPECT_EQ(reuser.GetSmartID(), id);
  EXPECT_EQ(Manager().GetAttrib(id)->mTarget, &reuser);
}

TEST(SmartPointer, SearchWrapsToZeroAfterTheLastId) {
  Referable taken;  // holds id 1
  taken.ActivateSmartPointer();
  Manager().SetLastIDForTest(299998);
  struct Case { int32_t expected; } cases[] = {{299999}, {0}, {2}};
  std::vector<std::unique_ptr<Referable>> objects;
  for (const auto& c : cases) {
    objects.push_back(std::make_unique<Referable>());
    objects.back()->ActivateSmartPointer();
    EXPECT_EQ(objects.back()->GetSmartID(), c.expected);
  }
}

TEST(SmartPointer, RunningOutOfIdsThrows) {
  std::vector<std::unique_ptr<Referable>> objects;
  for (int32_t i = 0; i < CKorSmartPointerManager::kMaxIds; ++i) {
    objects.push_back(std::make_unique<Referable>());
    objects.back()->ActivateSmartPointer();
  }
  Referable oneTooMany;
  CKorSmartPointer pointer;
  try {
    oneTooMany.GetSmartPointer(pointer);
    FAIL() << "no error";
  } catch (const CKorStringError& error) {
    EXPECT_EQ(error.GetText(), u"No more Smart pointer ID");
  }
  EXPECT_EQ(oneTooMany.GetSmartID(), -1);
  EXPECT_EQ(pointer.GetSmartID(), -1);

  // The id handed out last is found too once it is free.
  const int32_t last = Manager().GetLastID();
  objects.back().reset();
  EXPECT_EQ(last, 0);
  EXPECT_TRUE(oneTooMany.ActivateSmartPointer());
  EXPECT_EQ(oneTooMany.GetSmartID(), last);
}

TEST(SmartPointer, CopiesAndReactivationNeverLeaveTwoObjectsOnOneId) {
  auto original = std::make_unique<Referable>();
  CKorSmartPointer toOriginal;
  original->GetSmartPointer(toOriginal);

  // A copy is a new object with an id of its own; its destruction leaves the original's pointers alone.
  auto copy = std::make_unique<Referable>(*original);
  EXPECT_EQ(copy->GetSmartID(), -1);
  CKorSmartPointer toCopy;
  copy->GetSmartPointer(toCopy);
  EXPECT_NE(toCopy.GetSmartID(), toOriginal.GetSmartID());
  *copy = *original;
  EXPECT_EQ(copy->GetSmartID(), toCopy.GetSmartID());
  copy.reset();
  EXPECT_EQ(toOriginal.GetPtr(), original.get());
  EXPECT_EQ(ResolveError(toCopy), u"Null pointer");

  // Activating again moves the object to a new id; the old id reads as gone, not as a dangling address.
  original->ActivateSmartPointer();
  EXPECT_NE(original->GetSmartID(), toOriginal.GetSmartID());
  EXPECT_EQ(ResolveError(toOriginal), u"Null pointer");
  CKorSmartPointer toNewId;
  original->GetSmartPointer(toNewId);
  original.reset();
  EXPECT_EQ(ResolveError(toNewId), u"Null pointer");
}

TEST(SmartPointer, PointerToAnIdNobodyHeldReadsAsGoneAndKeepsTheIdFromReuse) {
  CKorSmartPointer stray(5);
  EXPECT_EQ(ResolveError(stray), u"Null pointer");
  Manager().SetLastIDForTest(4);
  Referable object;
  object.ActivateSmartPointer();
  EXPECT_EQ(object.GetSmartID(), 6);
  EXPECT_EQ(ResolveError(stray), u"Null pointer");
}
