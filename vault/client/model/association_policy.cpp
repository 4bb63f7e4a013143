#include "vault/client/model/association_policy.h"

#include <string_view>

#include "platform/com/bstr.h"
#include "platform/win/text.h"

namespace {

using namespace KORDM;

// A null BSTR is the empty text.
std::u16string_view View(BSTR text) { return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view(); }

BSTR CopyText(BSTR text) { return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr; }

int CompareText(BSTR a, BSTR b) { return win::CompareNoCase(View(a), View(b)); }

template <class T>
int Compare(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Variants by type first; of one type by value for I4, R4, R8 and BSTR, any other type equal.
int CompareVariant(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return Compare(a.vt, b.vt);
  switch (a.vt) {
    case VT_I4:
      return Compare(a.lVal, b.lVal);
    case VT_R4:
      return Compare(a.fltVal, b.fltVal);
    case VT_R8:
      return Compare(a.dblVal, b.dblVal);
    case VT_BSTR:
      // char16_t compares as an unsigned code unit.
      return View(a.bstrVal).compare(View(b.bstrVal));
    default:
      return 0;
  }
}

int CompareCondition(const _CONDITION& a, const _CONDITION& b) {
  if (a.OperandType != b.OperandType) return Compare(a.OperandType, b.OperandType);
  if (a.Relation != b.Relation) return Compare(a.Relation, b.Relation);
  switch (a.OperandType) {
    case OPRND_ATTRIBUTE:
      if (const int byName = CompareText(a.Val.Attr.mId, b.Val.Attr.mId)) return byName;
      return CompareVariant(a.Val.Attr.mVal, b.Val.Attr.mVal);
    case OPRND_NAME:
      return CompareText(a.Val.ObjName, b.Val.ObjName);
    default:
      return Compare(a.Val.ObjType, b.Val.ObjType);
  }
}

void MakeEmpty(_CONDITION& condition) {
  condition.OperandType = OPRND_TYPE;
  condition.Relation = REL_EQUAL;
  condition.Val.Attr.mId = nullptr;
  VariantInit(&condition.Val.Attr.mVal);
  condition.Val.ObjType = OBJTYP_NONE;
}

}  // namespace

// --- CKorOwnedCondition ---

CKorOwnedCondition::CKorOwnedCondition() { MakeEmpty(m_condition); }

CKorOwnedCondition::CKorOwnedCondition(const KORDM::_CONDITION& condition) {
  MakeEmpty(m_condition);
  Assign(condition);
}

CKorOwnedCondition::CKorOwnedCondition(const CKorOwnedCondition& other) : CKorOwnedCondition(other.m_condition) {}

CKorOwnedCondition& CKorOwnedCondition::operator=(const CKorOwnedCondition& other) {
  if (this != &other) Assign(other.m_condition);
  return *this;
}

CKorOwnedCondition::~CKorOwnedCondition() { Clear(); }

void CKorOwnedCondition::Assign(const KORDM::_CONDITION& condition) {
  if (&condition == &m_condition) return;
  Clear();
  m_condition.OperandType = condition.OperandType;
  m_condition.Relation = condition.Relation;
  switch (condition.OperandType) {
    case OPRND_ATTRIBUTE:
      m_condition.Val.Attr.mId = CopyText(condition.Val.Attr.mId);
      VariantInit(&m_condition.Val.Attr.mVal);
      VariantCopy(&m_condition.Val.Attr.mVal, &condition.Val.Attr.mVal);
      break;
    case OPRND_NAME:
      m_condition.Val.ObjName = CopyText(condition.Val.ObjName);
      break;
    default:
      m_condition.Val.ObjType = condition.Val.ObjType;
      break;
  }
}

void CKorOwnedCondition::Clear() {
  switch (m_condition.OperandType) {
    case OPRND_ATTRIBUTE:
      SysFreeString(m_condition.Val.Attr.mId);
      VariantClear(&m_condition.Val.Attr.mVal);
      break;
    case OPRND_NAME:
      SysFreeString(m_condition.Val.ObjName);
      break;
    default:
      break;
  }
  MakeEmpty(m_condition);
}

bool CKorConditionLess::operator()(const KORDM::_CONDITION& a, const KORDM::_CONDITION& b) const {
  return CompareCondition(a, b) < 0;
}

bool CKorNoCaseLess::operator()(const std::u16string& a, const std::u16string& b) const {
  return win::CompareNoCase(a, b) < 0;
}

// --- CKorAssocPolicy ---

CKorAssocPolicy::CKorAssocPolicy() : m_action(9) {}

KORDM::IObjectsCollectionPtr CKorAssocPolicy::ObtainCatalog(const std::u16string& name) {
  const auto it = m_catalogCache.find(name);
  return it == m_catalogCache.end() ? KORDM::IObjectsCollectionPtr() : it->second;
}

void CKorAssocPolicy::CacheCatalog(const std::u16string& name, KORDM::IObjectsCollectionPtr catalog) {
  KORDM::IObjectsCollectionPtr& stored = m_catalogCache[name];
  if (stored != catalog) stored = catalog;
}

std::u16string CKorAssocPolicy::FindInSecondaryCache(const std::u16string& key) {
  const auto it = m_secondaryCache.find(key);
  return it == m_secondaryCache.end() ? std::u16string() : it->second;
}

std::u16string CKorAssocPolicy::FindInConditionCache(const KORDM::_CONDITION& condition) {
  const auto it = m_conditionCache.find(condition);
  return it == m_conditionCache.end() ? std::u16string() : it->second;
}

void CKorAssocPolicy::AddToSecondaryCache(const std::u16string& key, const std::u16string& value) {
  m_secondaryCache[key] = value;
}

void CKorAssocPolicy::AddToConditionCache(const KORDM::_CONDITION& condition, const std::u16string& value) {
  if (m_conditionCache.find(condition) != m_conditionCache.end()) return;
  m_conditionCache.emplace(CKorOwnedCondition(condition), value);
}
