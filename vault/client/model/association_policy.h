#pragma once
// CKorAssocPolicy: a document's memory for associating its model with catalog data of the vault:
// an action code chosen by the application, the current catalog query condition, and caches of
// catalogs by name, of values by key and of values by query condition. The policy never talks to
// the vault itself; the applications fill and read it.

#include <cstdint>
#include <map>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "vault/interfaces/kordm_types.h"
#include "vault/interfaces/object_interfaces.h"

// A condition that owns its texts and variant; copies are deep.
class CKorOwnedCondition {
 public:
  // The empty condition {OPRND_TYPE, REL_EQUAL, ObjType 0}.
  CKorOwnedCondition();
  explicit CKorOwnedCondition(const KORDM::_CONDITION& condition);
  CKorOwnedCondition(const CKorOwnedCondition& other);
  CKorOwnedCondition& operator=(const CKorOwnedCondition& other);
  ~CKorOwnedCondition();

  const KORDM::_CONDITION& Get() const { return m_condition; }
  // Frees what is held, then holds a deep copy of condition.
  void Assign(const KORDM::_CONDITION& condition);
  // Frees what is held and becomes the empty condition.
  void Clear();

 private:
  KORDM::_CONDITION m_condition;
};

// Order of conditions: operand type, relation, then the operand (attribute names and object names
// without regard to case, attribute values by variant type and value, object types as signed
// numbers).
struct CKorConditionLess {
  using is_transparent = void;
  bool operator()(const KORDM::_CONDITION& a, const KORDM::_CONDITION& b) const;
  bool operator()(const CKorOwnedCondition& a, const CKorOwnedCondition& b) const { return (*this)(a.Get(), b.Get()); }
  bool operator()(const CKorOwnedCondition& a, const KORDM::_CONDITION& b) const { return (*this)(a.Get(), b); }
  bool operator()(const KORDM::_CONDITION& a, const CKorOwnedCondition& b) const { return (*this)(a, b.Get()); }
};

// Names compared as _wcsicmp does.
struct CKorNoCaseLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
};

class CKorAssocPolicy {
 public:
  CKorAssocPolicy();
  CKorAssocPolicy(const CKorAssocPolicy&) = default;
  CKorAssocPolicy& operator=(const CKorAssocPolicy&) = default;
  virtual ~CKorAssocPolicy() = default;

  virtual unsigned int GetAction() { return m_action; }
  virtual void SetAction(unsigned int action) { m_action = action; }
  // The cached collection with a reference for the caller; empty when the name is not cached.
  virtual KORDM::IObjectsCollectionPtr ObtainCatalog(const std::u16string& name);
  virtual void CacheCatalog(const std::u16string& name, KORDM::IObjectsCollectionPtr catalog);
  // Empty when the key is not cached.
  virtual std::u16string FindInSecondaryCache(const std::u16string& key);
  virtual std::u16string FindInConditionCache(const KORDM::_CONDITION& condition);
  // Inserts or overwrites; a key differing only in case overwrites.
  virtual void AddToSecondaryCache(const std::u16string& key, const std::u16string& value);
  // The first value cached for a condition stays.
  virtual void AddToConditionCache(const KORDM::_CONDITION& condition, const std::u16string& value);

  const KORDM::_CONDITION& GetCondition() const { return m_condition.Get(); }
  void SetCondition(const KORDM::_CONDITION& condition) { m_condition.Assign(condition); }
  void ClearCondition() { m_condition.Clear(); }

 private:
  uint32_t m_action;
  std::map<std::u16string, KORDM::IObjectsCollectionPtr, CKorNoCaseLess> m_catalogCache;
  std::map<std::u16string, std::u16string, CKorNoCaseLess> m_secondaryCache;
  std::map<CKorOwnedCondition, std::u16string, CKorConditionLess> m_conditionCache;
  CKorOwnedCondition m_condition;
};
