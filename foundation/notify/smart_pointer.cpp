#include "foundation/notify/smart_pointer.h"

namespace {
CKorSmartPointerManager* s_pManager = nullptr;
CKorRemoveSingletonSmartPointerManager s_removeManager;
}  // namespace

// CKorSmartPointerManager

CKorSmartPointerManager* CKorSmartPointerManager::GetInstance() {
  if (s_pManager == nullptr) s_pManager = new CKorSmartPointerManager;
  return s_pManager;
}

CKorSmartPointerManager* CKorSmartPointerManager::FindInstance() { return s_pManager; }

int32_t CKorSmartPointerManager::NewID(CKorSmartPointerFunctionality* target) {
  // Search from the id after the last one handed out, wrapping to 0, over every id once.
  int32_t i = mLastID + 1;
  for (int32_t n = 0; n < kMaxIds; ++n, ++i) {
    if (i < 0 || i >= kMaxIds) i = 0;
    auto it = mIdTable.find(i);
    if (it != mIdTable.end() && it->second && !it->second->IsFree()) continue;
    mLastID = i;
    // A free attribute left by earlier users of the id is replaced here.
    mIdTable[i] = std::make_unique<CKorSmartPtrAttrib>(target, 0);
    return i;
  }
  throw CKorStringError(u"No more Smart pointer ID");
}

CKorSmartPtrAttrib* CKorSmartPointerManager::GetAttrib(int32_t id) const {
  auto it = mIdTable.find(id);
  return it == mIdTable.end() ? nullptr : it->second.get();
}

void CKorSmartPointerManager::AddUser(int32_t id) {
  std::unique_ptr<CKorSmartPtrAttrib>& attrib = mIdTable[id];
  // An id nobody holds yet is kept as one whose object is gone, so it is not handed to a new
  // object while this pointer could resolve it.
  if (!attrib) attrib = std::make_unique<CKorSmartPtrAttrib>(nullptr, 0);
  ++attrib->mUseCount;
}

CKorRemoveSingletonSmartPointerManager::~CKorRemoveSingletonSmartPointerManager() {
  delete s_pManager;
  s_pManager = nullptr;
}

// CKorSmartPointerFunctionality

namespace {
// Leaves the attribute of `id` without target when it still names `object`.
void Detach(int32_t id, const CKorSmartPointerFunctionality* object) {
  if (id < 0) return;
  CKorSmartPointerManager* manager = CKorSmartPointerManager::FindInstance();
  if (manager == nullptr) return;
  CKorSmartPtrAttrib* attrib = manager->GetAttrib(id);
  if (attrib != nullptr && attrib->mTarget == object) attrib->mTarget = nullptr;
}
}  // namespace

CKorSmartPointer::eStatus CKorSmartPointerFunctionality::GetSmartPointer(CKorSmartPointer& pointer) {
  if (mSmartID == -1) ActivateSmartPointer();
  pointer.Initialize(mSmartID);
  return CKorSmartPointer::eStatusOK;
}

CKorSmartPointerFunctionality::~CKorSmartPointerFunctionality() { Detach(mSmartID, this); }

bool CKorSmartPointerFunctionality::ActivateSmartPointer() {
  int32_t id = CKorSmartPointerManager::GetInstance()->NewID(this);
  // The earlier id must not go on naming this object once it is no longer this object's id:
  // its attribute would point at freed memory after the object's destruction.
  Detach(mSmartID, this);
  mSmartID = id;
  return true;
}

// CKorSmartPointer

CKorSmartPointer::CKorSmartPointer(int32_t id) { Initialize(id); }

CKorSmartPointer::CKorSmartPointer(const CKorSmartPointer& other) {
  if (other.mInitialized) Initialize(other.mID);
}

CKorSmartPointer& CKorSmartPointer::operator=(const CKorSmartPointer& other) {
  if (this == &other) return *this;
  if (other.mInitialized) {
    Initialize(other.mID);
  } else {
    Release();
    mInitialized = 0;
  }
  return *this;
}

void CKorSmartPointer::Initialize(int32_t id) {
  Release();
  if (id >= 0) CKorSmartPointerManager::GetInstance()->AddUser(id);
  mID = id;
  mInitialized = 1;
}

CKorSmartPointer::~CKorSmartPointer() { Release(); }

void CKorSmartPointer::Release() {
  if (mID >= 0) {
    if (CKorSmartPointerManager* manager = CKorSmartPointerManager::FindInstance()) {
      CKorSmartPtrAttrib* attrib = manager->GetAttrib(mID);
      if (attrib != nullptr && attrib->mUseCount > 0) --attrib->mUseCount;
    }
  }
  mID = -1;
}

CKorSmartPointerFunctionality* CKorSmartPointer::GetPtr() const {
  if (mID < 0) return nullptr;
  CKorSmartPointerManager* manager = CKorSmartPointerManager::FindInstance();
  CKorSmartPtrAttrib* attrib = manager != nullptr ? manager->GetAttrib(mID) : nullptr;
  if (attrib == nullptr || attrib->mTarget == nullptr) throw CKorStringError(u"Null pointer");
  return attrib->mTarget;
}
