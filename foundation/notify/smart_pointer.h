#pragma once
// Weak references by id. A referable object derives from CKorSmartPointerFunctionality and is
// given a small id on first need; a CKorSmartPointer keeps only that id and resolves it through
// the process-wide CKorSmartPointerManager, so a pointer to a destroyed object reads as gone
// instead of dangling. Ids run from 0 to 299999 and are reused once no object and no pointer
// holds them. Not locked: objects and their pointers belong to one thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

class CKorSmartPointerFunctionality;

// The error thrown by smart pointers: "Null pointer" when a pointer's object is gone, "No more
// Smart pointer ID" when every id is taken. Notification delivery catches exactly this type, so
// a receiver's OnNotify may throw it to have itself dropped.
class CKorStringError {
 public:
  explicit CKorStringError(std::u16string text) : mText(std::move(text)) {}
  const std::u16string& GetText() const { return mText; }

 private:
  std::u16string mText;
};

class CKorSmartPointer {
 public:
  enum eStatus : int32_t { eStatusOK = 1 };

  CKorSmartPointer() = default;
  explicit CKorSmartPointer(int32_t id);
  CKorSmartPointer(const CKorSmartPointer& other);
  CKorSmartPointer& operator=(const CKorSmartPointer& other);

  // Counts this pointer as a user of `id` (dropping the id it held before) and stores it.
  virtual void Initialize(int32_t id);
  virtual ~CKorSmartPointer();

  // The object; null for a pointer without id. Throws CKorStringError "Null pointer" when the
  // object has been destroyed.
  CKorSmartPointerFunctionality* GetPtr() const;
  CKorSmartPointerFunctionality* operator->() const { return GetPtr(); }
  int32_t GetSmartID() const { return mID; }

 private:
  void Release();

  int32_t mID = -1;
  int32_t mInitialized = 0;
};

// Base of objects that smart pointers may refer to.
class CKorSmartPointerFunctionality {
 public:
  CKorSmartPointerFunctionality() = default;
  // A copy is another object: it gets an id of its own on first need, and assignment keeps the
  // target's id, so no two live objects ever answer to one id.
  CKorSmartPointerFunctionality(const CKorSmartPointerFunctionality&) {}
  CKorSmartPointerFunctionality& operator=(const CKorSmartPointerFunctionality&) { return *this; }

  // Activates the object when it has no id yet, then points `pointer` at it. Returns eStatus 1.
  virtual CKorSmartPointer::eStatus GetSmartPointer(CKorSmartPointer& pointer);
  virtual ~CKorSmartPointerFunctionality();

  // Gives the object a new id; pointers holding an earlier id of it read as gone from now on.
  // Throws CKorStringError "No more Smart pointer ID" when every id is taken.
  bool ActivateSmartPointer();
  int32_t GetSmartID() const { return mSmartID; }

 private:
  int32_t mSmartID = -1;
};

template <class T>
class CKorSmartPointerTyped : public CKorSmartPointer {
 public:
  using CKorSmartPointer::CKorSmartPointer;

  // The object as T; null for a pointer without id or an object of another class.
  T* GetPtr() const { return dynamic_cast<T*>(CKorSmartPointer::GetPtr()); }
  T* operator->() const { return GetPtr(); }
};

// One id in use: the object it names (null once the object is destroyed) and the number of
// smart pointers holding it.
class CKorSmartPtrAttrib {
 public:
  CKorSmartPtrAttrib(CKorSmartPointerFunctionality* target, int32_t useCount)
      : mTarget(target), mUseCount(useCount) {}
  virtual ~CKorSmartPtrAttrib() = default;

  bool IsFree() const { return mUseCount <= 0 && mTarget == nullptr; }

  CKorSmartPointerFunctionality* mTarget;
  int32_t mUseCount;
};

class CKorSmartPointerManager {
 public:
  static constexpr int32_t kMaxIds = 300000;

  // Created on first use; deleted at library unload. FindInstance never creates it, so
  // destructors of objects and pointers that run after the unload do nothing.
  static CKorSmartPointerManager* GetInstance();
  static CKorSmartPointerManager* FindInstance();

  virtual ~CKorSmartPointerManager() = default;

  // Hands out a free id with a new attribute naming `target`; throws CKorStringError
  // "No more Smart pointer ID" when all ids are taken.
  int32_t NewID(CKorSmartPointerFunctionality* target);
  // Counts one more smart pointer holding `id`.
  void AddUser(int32_t id);
  // The attribute of an id, or null when the id has none.
  CKorSmartPtrAttrib* GetAttrib(int32_t id) const;

  int32_t GetLastID() const { return mLastID; }
  // Lets tests start the id search elsewhere.
  void SetLastIDForTest(int32_t id) { mLastID = id; }

 private:
  std::map<int32_t, std::unique_ptr<CKorSmartPtrAttrib>> mIdTable;
  int32_t mLastID = 0;
};

// A static object of this class deletes the manager when the library is unloaded.
class CKorRemoveSingletonSmartPointerManager {
 public:
  ~CKorRemoveSingletonSmartPointerManager();
};
