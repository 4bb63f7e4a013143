#include "platform/com/com_error.h"

#include "platform/win/text.h"

namespace {
struct KnownMessage {
  HRESULT hr;
  const char16_t* text;
};

const KnownMessage kMessages[] = {
    {S_OK, u"The operation completed successfully."},
    {S_FALSE, u"Incorrect function."},
    {E_NOTIMPL, u"Not implemented"},
    {E_NOINTERFACE, u"No such interface supported"},
    {E_POINTER, u"Invalid pointer"},
    {E_ABORT, u"Operation aborted"},
    {E_FAIL, u"Unspecified error"},
    {E_UNEXPECTED, u"Catastrophic failure"},
    {E_ACCESSDENIED, u"Access is denied."},
    {E_HANDLE, u"The handle is invalid."},
    {E_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, u"The parameter is incorrect."},
    {CLASS_E_NOAGGREGATION, u"Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, u"ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, u"Class not registered"},
    {CO_E_NOTINITIALIZED, u"CoInitialize has not been called."},
    {CO_E_CLASSSTRING, u"Invalid class string"},
    {CO_E_DLLNOTFOUND, u"DLL for class not found"},
    {CO_E_ERRORINDLL, u"Error in the DLL"},
    {DISP_E_UNKNOWNINTERFACE, u"Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, u"Member not found."},
    {DISP_E_PARAMNOTFOUND, u"Parameter not found."},
    {DISP_E_TYPEMISMATCH, u"Type mismatch."},
    {DISP_E_UNKNOWNNAME, u"Unknown name."},
    {DISP_E_NONAMEDARGS, u"No named arguments."},
    {DISP_E_BADVARTYPE, u"Bad variable type."},
    {DISP_E_EXCEPTION, u"Exception occurred."},
    {DISP_E_OVERFLOW, u"Out of present range."},
    {DISP_E_BADINDEX, u"Invalid index."},
    {DISP_E_ARRAYISLOCKED, u"Memory is locked."},
    {DISP_E_BADPARAMCOUNT, u"Invalid number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, u"Parameter not optional."},
    {STG_E_FILENOTFOUND, u"The file could not be found."},
    {STG_E_PATHNOTFOUND, u"The path could not be found."},
    {STG_E_ACCESSDENIED, u"Access Denied."},
    {STG_E_SHAREVIOLATION, u"A share violation has occurred."},
    {STG_E_FILEALREADYEXISTS, u"The file already exists."},
    {STG_E_INVALIDNAME, u"The name is not valid."},
    {STG_E_DOCFILECORRUPT, u"The compound file is corrupt."},
};
}  // namespace

_com_error::_com_error(HRESULT hr, IErrorInfo* perrinfo, bool fAddRef) noexcept
    : m_hresult(hr), m_perrinfo(perrinfo) {
  if (m_perrinfo && fAddRef) m_perrinfo->AddRef();
}

_com_error::_com_error(const _com_error& that) noexcept : m_hresult(that.m_hresult), m_perrinfo(that.m_perrinfo) {
  if (m_perrinfo) m_perrinfo->AddRef();
}

_com_error& _com_error::operator=(const _com_error& that) noexcept {
  if (this != &that) {
    if (that.m_perrinfo) that.m_perrinfo->AddRef();
    if (m_perrinfo) m_perrinfo->Release();
    m_hresult = that.m_hresult;
    m_perrinfo = that.m_perrinfo;
    m_message.clear();
  }
  return *this;
}

_com_error::~_com_error() {
  if (m_perrinfo) m_perrinfo->Release();
}

IErrorInfo* _com_error::ErrorInfo() const noexcept {
  if (m_perrinfo) m_perrinfo->AddRef();
  return m_perrinfo;
}

_bstr_t _com_error::Description() const {
  BSTR text = nullptr;
  if (m_perrinfo) m_perrinfo->GetDescription(&text);
  return _bstr_t(text, false);
}

DWORD _com_error::HelpContext() const noexcept {
  DWORD context = 0;
  if (m_perrinfo) m_perrinfo->GetHelpContext(&context);
  return context;
}

_bstr_t _com_error::HelpFile() const {
  BSTR text = nullptr;
  if (m_perrinfo) m_perrinfo->GetHelpFile(&text);
  return _bstr_t(text, false);
}

_bstr_t _com_error::Source() const {
  BSTR text = nullptr;
  if (m_perrinfo) m_perrinfo->GetSource(&text);
  return _bstr_t(text, false);
}

::GUID _com_error::GUID() const noexcept {
  ::GUID guid{};
  if (m_perrinfo) m_perrinfo->GetGUID(&guid);
  return guid;
}

const char16_t* _com_error::ErrorMessage() const noexcept {
  if (m_message.empty()) {
    if (WORD code = WCode()) {
      m_message = win::Format(u"IDispatch error #%d", static_cast<int>(code));
    } else {
      for (const KnownMessage& m : kMessages)
        if (m.hr == m_hresult) m_message = m.text;
      if (m_message.empty()) m_message = win::Format(u"Unknown error 0x%0X", static_cast<unsigned>(m_hresult));
    }
  }
  return m_message.c_str();
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

void _com_raise_error(HRESULT hr, IErrorInfo* perrinfo) { throw _com_error(hr, perrinfo); }

void _com_issue_errorex(HRESULT hr, IUnknown* punk, REFIID riid) {
  IErrorInfo* info = nullptr;
  ISupportErrorInfo* support = nullptr;
  if (punk && SUCCEEDED(punk->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)))) {
    if (support->InterfaceSupportsErrorInfo(riid) == S_OK && GetErrorInfo(0, &info) != S_OK) info = nullptr;
    support->Release();
  }
  throw _com_error(hr, info);
}
