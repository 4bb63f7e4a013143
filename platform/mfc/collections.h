#pragma once
// Collection templates of the class library: CArray, CList and CMap with POSITION iteration, the
// element helpers they serialise and compare with (SerializeElements, CompareElements, HashKey,
// each specialisable per type) and the usual named collections.
//
// Serialize writes the element count (CArchive::WriteCount) and then each element: through the
// element's own Serialize when it has one, else through CArchive's << and >>. Indices out of
// range throw CInvalidArgException.

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/cstringt.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/object.h"

// Elements that can be neither serialised nor streamed (void* of CPtrList) throw
// CNotSupportedException.
template <class TYPE>
void SerializeElements(CArchive& ar, TYPE* elements, INT_PTR count) {
  if constexpr (requires(TYPE& t, CArchive& a) { t.Serialize(a); }) {
    for (INT_PTR i = 0; i < count; ++i) elements[i].Serialize(ar);
  } else if constexpr (requires(TYPE& t, CArchive& a) {
                         a << t;
                         a >> t;
                       }) {
    if (ar.IsStoring()) {
      for (INT_PTR i = 0; i < count; ++i) ar << elements[i];
    } else {
      for (INT_PTR i = 0; i < count; ++i) ar >> elements[i];
    }
  } else if (count > 0) {
    AfxThrowNotSupportedException();
  }
}

template <class TYPE, class ARG_TYPE>
BOOL CompareElements(const TYPE* element1, const ARG_TYPE* element2) {
  return *element1 == *element2;
}

// Hash of a map key: pointers by address, integers and enumerations by a multiplicative mix;
// other key types specialise it.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
  using K = std::remove_cvref_t<ARG_KEY>;
  if constexpr (std::is_pointer_v<K>) {
    return static_cast<UINT>(reinterpret_cast<uintptr_t>(key) >> 4);
  } else {
    static_assert(std::is_integral_v<K> || std::is_enum_v<K>, "HashKey needs a specialisation for this key type");
    const int64_t v = static_cast<int32_t>(static_cast<int64_t>(key));
    int64_t rem = 16807 * (v % 127773) - 2836 * (v / 127773);
    if (rem < 0) rem += 2147483647;
    return static_cast<UINT>(rem);
  }
}

namespace mfc {
template <typename CharT>
inline UINT HashText(const CharT* key) {
  UINT hash = 0;
  if (key) {
    for (; *key; ++key) hash = (hash << 5) + hash + static_cast<UINT>(static_cast<std::make_unsigned_t<CharT>>(*key));
  }
  return hash;
}
}  // namespace mfc

template <>
inline UINT HashKey<const char16_t*>(const char16_t* key) { return mfc::HashText(key); }
template <>
inline UINT HashKey<const char*>(const char* key) { return mfc::HashText(key); }
template <>
inline UINT HashKey<CStringW>(CStringW key) { return mfc::HashText(key.GetString()); }
template <>
inline UINT HashKey<const CStringW&>(const CStringW& key) { return mfc::HashText(key.GetString()); }
template <>
inline UINT HashKey<CStringA>(CStringA key) { return mfc::HashText(key.GetString()); }
template <>
inline UINT HashKey<const CStringA&>(const CStringA& key) { return mfc::HashText(key.GetString()); }

// ----------------------------------------------------------------------------------------- CArray

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return m_data.empty(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }

  // New elements are value-initialised; growBy (-1: chosen from the size) sets how much room
  // each growth reserves.
  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    if (newSize < 0) AfxThrowInvalidArgException();
    if (growBy >= 0) m_nGrowBy = growBy;
    const size_t n = static_cast<size_t>(newSize);
    if (n > m_data.capacity()) {
      INT_PTR step = m_nGrowBy;
      if (step <= 0) step = std::clamp<INT_PTR>(GetSize() / 8, 4, 1024);
      m_data.reserve(std::max(n, m_data.capacity() + static_cast<size_t>(step)));
    }
    m_data.resize(n);
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { m_data.clear(); }

  const TYPE& GetAt(INT_PTR index) const { return m_data[Checked(index)]; }
  TYPE& GetAt(INT_PTR index) { return m_data[Checked(index)]; }
  void SetAt(INT_PTR index, ARG_TYPE element) { m_data[Checked(index)] = element; }
  const TYPE& ElementAt(INT_PTR index) const { return m_data[Checked(index)]; }
  TYPE& ElementAt(INT_PTR index) { return m_data[Checked(index)]; }
  const TYPE& operator[](INT_PTR index) const { return m_data[Checked(index)]; }
  TYPE& operator[](INT_PTR index) { return m_data[Checked(index)]; }
  const TYPE* GetData() const { return m_data.data(); }
  TYPE* GetData() { return m_data.data(); }

  void SetAtGrow(INT_PTR index, ARG_TYPE element) {
    if (index < 0) AfxThrowInvalidArgException();
    TYPE copy = element;  // the element may live in this array
    if (index >= GetSize()) SetSize(index + 1);
    m_data[static_cast<size_t>(index)] = std::move(copy);
  }
  INT_PTR Add(ARG_TYPE element) {
    const INT_PTR index = GetSize();
    SetAtGrow(index, element);
    return index;
  }
  // Returns the index of the first appended element.
  INT_PTR Append(const CArray& source) {
    if (&source == this) AfxThrowInvalidArgException();
    const INT_PTR old = GetSize();
    m_data.insert(m_data.end(), source.m_data.begin(), source.m_data.end());
    return old;
  }
  void Copy(const CArray& source) {
    if (&source != this) m_data = source.m_data;
  }

  // Inserting past the end grows the array first.
  void InsertAt(INT_PTR index, ARG_TYPE element, INT_PTR count = 1) {
    if (index < 0 || count <= 0) AfxThrowInvalidArgException();
    TYPE copy = element;
    if (index >= GetSize()) {
      SetSize(index + count);
      std::fill_n(m_data.begin() + index, count, copy);
    } else {
      m_data.insert(m_data.begin() + index, static_cast<size_t>(count), copy);
    }
  }
  void InsertAt(INT_PTR startIndex, const CArray* newArray) {
    if (!newArray || startIndex < 0 || newArray == this) AfxThrowInvalidArgException();
    if (newArray->IsEmpty()) return;
    if (startIndex > GetSize()) SetSize(startIndex);
    m_data.insert(m_data.begin() + startIndex, newArray->m_data.begin(), newArray->m_data.end());
  }
  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    if (index < 0 || count < 0 || index + count > GetSize()) AfxThrowInvalidArgException();
    m_data.erase(m_data.begin() + index, m_data.begin() + index + count);
  }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(static_cast<DWORD_PTR>(GetSize()));
      SerializeElements<TYPE>(ar, m_data.data(), GetSize());
      return;
    }
    // Read in batches so a damaged count ends at the end of the data, not in one huge allocation.
    const DWORD_PTR count = ar.ReadCount();
    RemoveAll();
    INT_PTR done = 0;
    while (static_cast<DWORD_PTR>(done) < count) {
      const INT_PTR batch = static_cast<INT_PTR>(std::min<DWORD_PTR>(count - static_cast<DWORD_PTR>(done), 4096));
      SetSize(done + batch);
      SerializeElements<TYPE>(ar, m_data.data() + done, batch);
      done += batch;
    }
  }

 private:
  size_t Checked(INT_PTR index) const {
    if (index < 0 || index >= GetSize()) AfxThrowInvalidArgException();
    return static_cast<size_t>(index);
  }

  std::vector<TYPE> m_data;
  INT_PTR m_nGrowBy = -1;
};

// ------------------------------------------------------------------------------------------ CList

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    TYPE data;
  };

 public:
  explicit CList(INT_PTR = 10) {}
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  TYPE& GetHead() { return NonEmpty(m_pNodeHead)->data; }
  const TYPE& GetHead() const { return NonEmpty(m_pNodeHead)->data; }
  TYPE& GetTail() { return NonEmpty(m_pNodeTail)->data; }
  const TYPE& GetTail() const { return NonEmpty(m_pNodeTail)->data; }

  TYPE RemoveHead() {
    CNode* node = NonEmpty(m_pNodeHead);
    TYPE value = std::move(node->data);
    Unlink(node);
    return value;
  }
  TYPE RemoveTail() {
    CNode* node = NonEmpty(m_pNodeTail);
    TYPE value = std::move(node->data);
    Unlink(node);
    return value;
  }

  POSITION AddHead(ARG_TYPE element) { return Position(Link(nullptr, m_pNodeHead, element)); }
  POSITION AddTail(ARG_TYPE element) { return Position(Link(m_pNodeTail, nullptr, element)); }
  void AddHead(CList* newList) {
    if (!newList || newList == this) AfxThrowInvalidArgException();
    for (CNode* n = newList->m_pNodeTail; n; n = n->pPrev) AddHead(n->data);
  }
  void AddTail(CList* newList) {
    if (!newList || newList == this) AfxThrowInvalidArgException();
    for (CNode* n = newList->m_pNodeHead; n; n = n->pNext) AddTail(n->data);
  }
  void RemoveAll() {
    while (m_pNodeHead) Unlink(m_pNodeHead);
  }

  POSITION GetHeadPosition() const { return Position(m_pNodeHead); }
  POSITION GetTailPosition() const { return Position(m_pNodeTail); }
  // The element at the position; the position moves to the next (null after the last).
  TYPE& GetNext(POSITION& position) {
    CNode* node = Node(position);
    position = Position(node->pNext);
    return node->data;
  }
  const TYPE& GetNext(POSITION& position) const {
    CNode* node = Node(position);
    position = Position(node->pNext);
    return node->data;
  }
  TYPE& GetPrev(POSITION& position) {
    CNode* node = Node(position);
    position = Position(node->pPrev);
    return node->data;
  }
  const TYPE& GetPrev(POSITION& position) const {
    CNode* node = Node(position);
    position = Position(node->pPrev);
    return node->data;
  }
  TYPE& GetAt(POSITION position) { return Node(position)->data; }
  const TYPE& GetAt(POSITION position) const { return Node(position)->data; }
  void SetAt(POSITION position, ARG_TYPE element) { Node(position)->data = element; }
  void RemoveAt(POSITION position) { Unlink(Node(position)); }
  POSITION InsertBefore(POSITION position, ARG_TYPE element) {
    if (!position) return AddHead(element);
    CNode* node = Node(position);
    return Position(Link(node->pPrev, node, element));
  }
  POSITION InsertAfter(POSITION position, ARG_TYPE element) {
    if (!position) return AddTail(element);
    CNode* node = Node(position);
    return Position(Link(node, node->pNext, element));
  }

  // The first match after startAfter (null: from the head); null when none.
  POSITION Find(ARG_TYPE value, POSITION startAfter = nullptr) const {
    CNode* node = startAfter ? Node(startAfter)->pNext : m_pNodeHead;
    for (; node; node = node->pNext) {
      if (CompareElements(&node->data, &value)) return Position(node);
    }
    return nullptr;
  }
  POSITION FindIndex(INT_PTR index) const {
    if (index < 0 || index >= m_nCount) return nullptr;
    CNode* node = m_pNodeHead;
    while (index--) node = node->pNext;
    return Position(node);
  }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
      for (CNode* n = m_pNodeHead; n; n = n->pNext) SerializeElements<TYPE>(ar, &n->data, 1);
      return;
    }
    DWORD_PTR count = ar.ReadCount();
    while (count--) {
      TYPE value{};
      SerializeElements<TYPE>(ar, &value, 1);
      AddTail(value);
    }
  }

 private:
  static POSITION Position(CNode* node) { return reinterpret_cast<POSITION>(node); }
  static CNode* Node(POSITION position) {
    if (!position || position == BEFORE_START_POSITION) AfxThrowInvalidArgException();
    return reinterpret_cast<CNode*>(position);
  }
  static CNode* NonEmpty(CNode* node) {
    if (!node) AfxThrowInvalidArgException();
    return node;
  }
  CNode* Link(CNode* prev, CNode* next, ARG_TYPE element) {
    CNode* node = new CNode{next, prev, element};
    (prev ? prev->pNext : m_pNodeHead) = node;
    (next ? next->pPrev : m_pNodeTail) = node;
    ++m_nCount;
    return node;
  }
  void Unlink(CNode* node) {
    (node->pPrev ? node->pPrev->pNext : m_pNodeHead) = node->pNext;
    (node->pNext ? node->pNext->pPrev : m_pNodeTail) = node->pPrev;
    delete node;
    --m_nCount;
  }

  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  INT_PTR m_nCount = 0;
};

// ------------------------------------------------------------------------------------------- CMap

// A hash table of chained buckets (17 unless InitHashTable says otherwise); new keys enter at the
// head of their bucket, and iteration walks the buckets in order.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
 public:
  class CPair {
   public:
    const KEY key;
    VALUE value{};

   protected:
    explicit CPair(ARG_KEY keyValue) : key(keyValue) {}
  };

 private:
  class CAssoc : public CPair {
   public:
    explicit CAssoc(ARG_KEY keyValue) : CPair(keyValue) {}
    CAssoc* pNext = nullptr;
    UINT nHashValue = 0;
  };

 public:
  explicit CMap(INT_PTR = 10) {}
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    const CAssoc* assoc = Find(key);
    if (!assoc) return FALSE;
    value = assoc->value;
    return TRUE;
  }
  const CPair* PLookup(ARG_KEY key) const { return Find(key); }
  CPair* PLookup(ARG_KEY key) { return Find(key); }

  // The value of the key, entered with a value-initialised value when the key is new.
  VALUE& operator[](ARG_KEY key) {
    if (CAssoc* assoc = Find(key)) return assoc->value;
    if (m_buckets.empty()) m_buckets.assign(m_nHashTableSize, nullptr);
    const UINT hash = HashKey<ARG_KEY>(key);
    CAssoc* assoc = new CAssoc(key);
    assoc->nHashValue = hash;
    CAssoc*& head = m_buckets[hash % m_nHashTableSize];
    assoc->pNext = head;
    head = assoc;
    ++m_nCount;
    return assoc->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }

  BOOL RemoveKey(ARG_KEY key) {
    if (m_buckets.empty()) return FALSE;
    const UINT hash = HashKey<ARG_KEY>(key);
    for (CAssoc** link = &m_buckets[hash % m_nHashTableSize]; *link; link = &(*link)->pNext) {
      CAssoc* assoc = *link;
      if (assoc->nHashValue == hash && CompareElements(&assoc->key, &key)) {
        *link = assoc->pNext;
        delete assoc;
        --m_nCount;
        return TRUE;
      }
    }
    return FALSE;
  }
  void RemoveAll() {
    for (CAssoc*& head : m_buckets) {
      while (head) {
        CAssoc* next = head->pNext;
        delete head;
        head = next;
      }
    }
    m_buckets.clear();
    m_nCount = 0;
  }

  POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
  // The pair at the position; the position moves to the next (null after the last).
  void GetNextAssoc(POSITION& position, KEY& key, VALUE& value) const {
    const CAssoc* assoc = At(position);
    position = reinterpret_cast<POSITION>(const_cast<CAssoc*>(After(assoc)));
    key = assoc->key;
    value = assoc->value;
  }
  const CPair* PGetFirstAssoc() const { return m_nCount ? First() : nullptr; }
  CPair* PGetFirstAssoc() { return m_nCount ? const_cast<CAssoc*>(First()) : nullptr; }
  const CPair* PGetNextAssoc(const CPair* pair) const { return pair ? After(static_cast<const CAssoc*>(pair)) : nullptr; }
  CPair* PGetNextAssoc(const CPair* pair) {
    return pair ? const_cast<CAssoc*>(After(static_cast<const CAssoc*>(pair))) : nullptr;
  }

  UINT GetHashTableSize() const { return m_nHashTableSize; }
  // Sets the number of buckets; only while the map is empty.
  void InitHashTable(UINT hashSize, BOOL allocNow = TRUE) {
    if (m_nCount != 0 || hashSize == 0) AfxThrowInvalidArgException();
    m_nHashTableSize = hashSize;
    m_buckets.clear();
    if (allocNow) m_buckets.assign(hashSize, nullptr);
  }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
      for (CAssoc* head : m_buckets) {
        for (CAssoc* a = head; a; a = a->pNext) {
          KEY key = a->key;
          SerializeElements<KEY>(ar, &key, 1);
          SerializeElements<VALUE>(ar, &a->value, 1);
        }
      }
      return;
    }
    DWORD_PTR count = ar.ReadCount();
    while (count--) {
      KEY key{};
      VALUE value{};
      SerializeElements<KEY>(ar, &key, 1);
      SerializeElements<VALUE>(ar, &value, 1);
      SetAt(key, value);
    }
  }

 private:
  CAssoc* Find(ARG_KEY key) const {
    if (m_buckets.empty()) return nullptr;
    const UINT hash = HashKey<ARG_KEY>(key);
    for (CAssoc* a = m_buckets[hash % m_nHashTableSize]; a; a = a->pNext) {
      if (a->nHashValue == hash && CompareElements(&a->key, &key)) return a;
    }
    return nullptr;
  }
  const CAssoc* First() const {
    for (CAssoc* head : m_buckets) {
      if (head) return head;
    }
    return nullptr;
  }
  const CAssoc* After(const CAssoc* assoc) const {
    if (assoc->pNext) return assoc->pNext;
    for (size_t b = assoc->nHashValue % m_nHashTableSize + 1; b < m_buckets.size(); ++b) {
      if (m_buckets[b]) return m_buckets[b];
    }
    return nullptr;
  }
  const CAssoc* At(POSITION position) const {
    if (!position) AfxThrowInvalidArgException();
    if (position == BEFORE_START_POSITION) {
      const CAssoc* first = First();
      if (!first) AfxThrowInvalidArgException();
      return first;
    }
    return reinterpret_cast<const CAssoc*>(position);
  }

  std::vector<CAssoc*> m_buckets;
  UINT m_nHashTableSize = 17;
  INT_PTR m_nCount = 0;
};

using CStringArray = CArray<CStringW, const CStringW&>;
using CStringList = CList<CStringW, const CStringW&>;
using CPtrArray = CArray<void*, void*>;
using CObArray = CArray<CObject*, CObject*>;
using CByteArray = CArray<BYTE, BYTE>;
using CWordArray = CArray<WORD, WORD>;
using CDWordArray = CArray<DWORD, DWORD>;
using CUIntArray = CArray<UINT, UINT>;
using CPtrList = CList<void*, void*>;
using CObList = CList<CObject*, CObject*>;
