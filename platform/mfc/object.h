#pragma once
// The object root of the class library: CObject with run-time class information, CRuntimeClass
// (dynamic creation, a registry of serialisable classes by name, the class record of archives),
// the run-time class macros, POSITION and CCmdTarget.

#include "platform/mfc/debug.h"
#include "platform/win/types.h"

class CObject;
class CArchive;

// Iteration position of the collections; opaque.
struct tagPOSITION {};
using POSITION = tagPOSITION*;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

// Schema number of classes that are not serialisable.
constexpr UINT kNotSerializableSchema = 0xFFFF;
// A schema or'ed with this flag lets a class read every stored schema (GetObjectSchema).
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;                     // 0xFFFF: not serialisable
  CObject* (*m_pfnCreateObject)();    // null: no dynamic creation
  CRuntimeClass* m_pBaseClass;

  // A new object of the class; null when the class has no dynamic creation.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;

  // Registered (serialisable) classes by their exact name.
  static CRuntimeClass* FromName(const char* className);
  static CRuntimeClass* FromName(const char16_t* className);
  static CObject* CreateObject(const char* className);
  static CObject* CreateObject(const char16_t* className);

  // The class record of archives: WORD schema, WORD name length, the name's bytes.
  void Store(CArchive& ar) const;
  // Reads a class record; null when the name is too long, cut short or not registered.
  static CRuntimeClass* Load(CArchive& ar, UINT* schema);
};

// Enters a class into the name registry; IMPLEMENT_SERIAL makes one per class.
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* newClass);
};
void AfxClassInit(CRuntimeClass* newClass);

// Debug dump target of CObject::Dump; output is discarded.
class CDumpContext {
 public:
  template <typename T>
  CDumpContext& operator<<(const T&) {
    return *this;
  }
  int GetDepth() const { return 0; }
  void SetDepth(int) {}
};
extern CDumpContext afxDump;

class CObject {
 public:
  virtual CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const;
  virtual void Dump(CDumpContext& dc) const;

  BOOL IsKindOf(const CRuntimeClass* theClass) const;
  BOOL IsSerializable() const;

  static CRuntimeClass classCObject;
  static CRuntimeClass* GetThisClass();

 protected:
  CObject() = default;

 public:
  // Objects are not copied through the root; derived classes copy their own members.
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)        \
 public:                                   \
  static CRuntimeClass class##class_name;  \
  static CRuntimeClass* GetThisClass();    \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                                  \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), wSchema, \
                                                 pfnNew, &base_class_name::class##base_class_name};          \
  CRuntimeClass* class_name::GetThisClass() { return &class_name::class##class_name; }                     \
  CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)           \
  CObject* class_name::CreateObject() { return new class_name; } \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                    \
  CObject* class_name::CreateObject() { return new class_name; }                                \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)        \
  static const AFX_CLASSINIT kor_classinit_##class_name(&class_name::class##class_name);        \
  [[maybe_unused]] CArchive& operator>>(CArchive& ar, class_name*& pOb) {                      \
    pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                  \
    return ar;                                                                                 \
  }

// Base of the classes that receive commands (documents, templates, windows).
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
};
