#include "platform/mfc/object.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/exceptions.h"
#include "platform/win/diag.h"
#include "platform/win/text.h"

namespace {

struct ClassRegistry {
  std::mutex mutex;
  std::vector<CRuntimeClass*> classes;
};

ClassRegistry& Registry() {
  static ClassRegistry* registry = new ClassRegistry;  // lives as long as static registrations
  return *registry;
}

// Longest class name a stored class record may carry.
constexpr WORD kMaxClassName = 64;

}  // namespace

CDumpContext afxDump;

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
CRuntimeClass* CObject::GetThisClass() { return &CObject::classCObject; }
CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

BOOL CObject::IsKindOf(const CRuntimeClass* theClass) const { return GetRuntimeClass()->IsDerivedFrom(theClass); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != kNotSerializableSchema; }

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CObject* CRuntimeClass::CreateObject() const {
  if (!m_pfnCreateObject) {
    TRACE("CRuntimeClass::CreateObject: %s has no dynamic creation\n", m_lpszClassName);
    return nullptr;
  }
  return m_pfnCreateObject();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  if (!base) return FALSE;
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
    if (c == base) return TRUE;
  }
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(const char* className) {
  if (!className) return nullptr;
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (CRuntimeClass* c : r.classes) {
    if (std::strcmp(c->m_lpszClassName, className) == 0) return c;
  }
  return nullptr;
}

CRuntimeClass* CRuntimeClass::FromName(const char16_t* className) {
  return className ? FromName(win::ToUtf8(className).c_str()) : nullptr;
}

CObject* CRuntimeClass::CreateObject(const char* className) {
  CRuntimeClass* c = FromName(className);
  return c ? c->CreateObject() : nullptr;
}

CObject* CRuntimeClass::CreateObject(const char16_t* className) {
  CRuntimeClass* c = FromName(className);
  return c ? c->CreateObject() : nullptr;
}

void CRuntimeClass::Store(CArchive& ar) const {
  const WORD length = static_cast<WORD>(std::strlen(m_lpszClassName));
  ar << static_cast<WORD>(m_wSchema) << length;
  ar.Write(m_lpszClassName, length);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* schema) {
  WORD storedSchema = 0;
  WORD length = 0;
  ar >> storedSchema >> length;
  if (schema) *schema = storedSchema;
  if (length >= kMaxClassName) return nullptr;
  char name[kMaxClassName] = {};
  if (ar.Read(name, length) != length) return nullptr;
  CRuntimeClass* c = FromName(name);
  if (!c) TRACE("CRuntimeClass::Load: class %s is not registered\n", name);
  return c;
}

void AfxClassInit(CRuntimeClass* newClass) {
  ClassRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.classes.push_back(newClass);
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* newClass) { AfxClassInit(newClass); }

void AfxAssertFailed(const char* file, int line, const char* expression) {
  win::Diagnostic(win::ToUtf16(std::string(file) + "(" + std::to_string(line) + "): ASSERT failed: " + expression));
}

void AfxTrace(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = win::ToUtf8(win::VFormat(format, args));
  va_end(args);
  std::fputs(text.c_str(), stderr);
}

void AfxTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = win::VFormatA(format, args);
  va_end(args);
  std::fputs(text.c_str(), stderr);
}

BOOL AfxIsValidAddress(const void* p, UINT_PTR, BOOL) { return p != nullptr; }
BOOL AfxIsValidString(const char16_t* s, int) { return s != nullptr; }
BOOL AfxIsValidString(const char* s, int) { return s != nullptr; }
