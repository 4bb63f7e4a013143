// The association policy: case-blind caches, condition order and ownership, catalog references.

#include <gtest/gtest.h>

#include <atomic>

#include "vault/client/model/association_policy.h"

namespace {

using namespace KORDM;

class FakeCollection : public IObjectsCollection {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IObjectsCollection) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT Reset() override { return S_OK; }
  HRESULT CountItems(LONG* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetNext(IAttributeCollection** item) override {
    *item = nullptr;
    return S_FALSE;
  }
  HRESULT GetItem(LONG, IAttributeCollection** item, _RESULT* result) override {
    *item = nullptr;
    *result = RESULT_INDEX_OUT_OF_BOUNDS;
    return S_OK;
  }
  HRESULT AddItem(IAttributeCollection*) override { return E_NOTIMPL; }
  HRESULT Refresh() override { return S_OK; }
  HRESULT GetItemsAttributes(int* size, tagCAttr** attributes) override {
    *size = 0;
    *attributes = nullptr;
    return S_OK;
  }
  std::atomic<ULONG> refs{1};  // the test's own reference
};

_CONDITION TypeCondition(_RELATION relation, int32_t type) {
  _CONDITION c{};
  c.OperandType = OPRND_TYPE;
  c.Relation = relation;
  c.Val.ObjType = static_cast<_OBJECTTYPE>(type);
  return c;
}

// Owns the texts it makes; the policy copies what it keeps.
struct ConditionMaker {
  ~ConditionMaker() {
    for (auto& c : made) {
      if (c.OperandType == OPRND_ATTRIBUTE) {
        SysFreeString(c.Val.Attr.mId);
        VariantClear(&c.Val.Attr.mVal);
      } else if (c.OperandType == OPRND_NAME) {
        SysFreeString(c.Val.ObjName);
      }
    }
  }
  _CONDITION Attr(const char16_t* name, VARIANT value) {
    _CONDITION c{};
    c.OperandType = OPRND_ATTRIBUTE;
    c.Relation = REL_EQUAL;
    c.Val.Attr.mId = SysAllocString(name);
    c.Val.Attr.mVal = value;
    made.push_back(c);
    return c;
  }
  _CONDITION Name(const char16_t* name) {
    _CONDITION c{};
    c.OperandType = OPRND_NAME;
    c.Relation = REL_EQUAL;
    c.Val.ObjName = SysAllocString(name);
    made.push_back(c);
    return c;
  }
  std::vector<_CONDITION> made;
};

VARIANT I4(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
VARIANT R8(double v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_R8;
  x.dblVal = v;
  return x;
}
VARIANT Text(const char16_t* v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = SysAllocString(v);
  return x;
}

TEST(AssocPolicy, StartsWithActionNineAndEmptyCondition) {
  CKorAssocPolicy policy;
  EXPECT_EQ(policy.GetAction(), 9u);
  EXPECT_EQ(policy.GetCondition().OperandType, OPRND_TYPE);
  EXPECT_EQ(policy.GetCondition().Relation, REL_EQUAL);
  EXPECT_EQ(policy.GetCondition().Val.ObjType, 0);
  EXPECT_EQ(policy.FindInSecondaryCache(u"x"), u"");
  EXPECT_FALSE(policy.ObtainCatalog(u"x"));
}

TEST(AssocPolicy, SecondaryCacheIgnoresCase) {
  CKorAssocPolicy policy;
  policy.AddToSecondaryCache(u"Key", u"a");
  policy.AddToSecondaryCache(u"KEY", u"b");
  EXPECT_EQ(policy.FindInSecondaryCache(u"key"), u"b");
  policy.AddToSecondaryCache(u"other", u"c");
  EXPECT_EQ(policy.FindInSecondaryCache(u"OTHER"), u"c");
  EXPECT_EQ(policy.FindInSecondaryCache(u"Key"), u"b");
}

TEST(AssocPolicy, ConditionCacheKeepsFirstValueForEqualConditions) {
  ConditionMaker make;
  const struct {
    _CONDITION a, b;
    bool equal;
  } cases[] = {
      {make.Attr(u"Name", I4(1)), make.Attr(u"NAME", I4(1)), true},
      {make.Attr(u"Name", I4(1)), make.Attr(u"Name", R8(1.0)), false},
      {make.Attr(u"Name", I4(1)), make.Attr(u"Name", I4(2)), false},
      {make.Attr(u"Name", Text(u"abc")), make.Attr(u"name", Text(u"abc")), true},
      {make.Attr(u"Name", Text(u"abc")), make.Attr(u"Name", Text(u"ABC")), false},
      {make.Name(u"Part"), make.Name(u"PART"), true},
      {make.Name(u"Part"), make.Name(u"Part2"), false},
      {TypeCondition(REL_EQUAL, 3), TypeCondition(REL_EQUAL, 3), true},
      {TypeCondition(REL_EQUAL, 3), TypeCondition(REL_LESS, 3), false},
      {TypeCondition(REL_EQUAL, -1), TypeCondition(REL_EQUAL, 1), false},
  };
  for (const auto& c : cases) {
    CKorAssocPolicy policy;
    policy.AddToConditionCache(c.a, u"first");
    policy.AddToConditionCache(c.b, u"second");
    EXPECT_EQ(policy.FindInConditionCache(c.a), u"first");
    EXPECT_EQ(policy.FindInConditionCache(c.b), c.equal ? u"first" : u"second");
  }
}

TEST(AssocPolicy, ConditionOrderGoesByTypeRelationThenOperand) {
  ConditionMaker make;
  CKorConditionLess less;
  // Each row is below the next.
  const _CONDITION ordered[] = {
      make.Attr(u"a", I4(5)),     make.Attr(u"a", R8(0.5)),  make.Attr(u"B", I4(0)),
      make.Name(u"x"),            TypeCondition(REL_EQUAL, -5), TypeCondition(REL_EQUAL, 2),
      TypeCondition(REL_LESS, -9),
  };
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_TRUE(less(ordered[i], ordered[i + 1])) << i;
    EXPECT_FALSE(less(ordered[i + 1], ordered[i])) << i;
  }
}

TEST(AssocPolicy, SetConditionCopiesDeeplyAndClearFrees) {
  ConditionMaker make;
  CKorAssocPolicy policy;
  const _CONDITION attr = make.Attr(u"Len", Text(u"10"));
  policy.SetCondition(attr);
  EXPECT_NE(policy.GetCondition().Val.Attr.mId, attr.Val.Attr.mId);
  EXPECT_EQ(std::u16string(policy.GetCondition().Val.Attr.mId), u"Len");
  EXPECT_NE(policy.GetCondition().Val.Attr.mVal.bstrVal, attr.Val.Attr.mVal.bstrVal);

  CKorAssocPolicy copy(policy);
  policy.SetCondition(make.Name(u"Bolt"));
  EXPECT_EQ(std::u16string(copy.GetCondition().Val.Attr.mId), u"Len");
  EXPECT_EQ(std::u16string(policy.GetCondition().Val.ObjName), u"Bolt");

  policy.ClearCondition();
  EXPECT_EQ(policy.GetCondition().OperandType, OPRND_TYPE);
  EXPECT_EQ(policy.GetCondition().Relation, REL_EQUAL);
  EXPECT_EQ(policy.GetCondition().Val.ObjType, 0);
}

TEST(AssocPolicy, CatalogCacheHoldsOneReferencePerName) {
  FakeCollection first, second;
  {
    CKorAssocPolicy policy;
    policy.CacheCatalog(u"Bolts", &first);
    policy.CacheCatalog(u"BOLTS", &first);
    EXPECT_EQ(first.refs, 2u);
    {
      IObjectsCollectionPtr got = policy.ObtainCatalog(u"bolts");
      EXPECT_EQ(got.GetInterfacePtr(), &first);
      EXPECT_EQ(first.refs, 3u);
    }
    policy.CacheCatalog(u"Bolts", &second);
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 2u);
    CKorAssocPolicy copy = policy;
    EXPECT_EQ(second.refs, 3u);
  }
  EXPECT_EQ(first.refs, 1u);
  EXPECT_EQ(second.refs, 1u);
}

}  // namespace
