#include "platform/com/bstr_t.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/win/text.h"

struct _bstr_t::Data {
  std::atomic<unsigned> refs{1};
  BSTR wide = nullptr;
  char* narrow = nullptr;

  explicit Data(BSTR owned) : wide(owned) {}
  ~Data() {
    SysFreeString(wide);
    delete[] narrow;
  }
};

namespace {
BSTR CopyOf(BSTR s) {
  if (!s) return nullptr;
  BSTR copy = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
  if (!copy) _com_issue_error(E_OUTOFMEMORY);
  return copy;
}

BSTR FromUtf8(const char* s) {
  if (!s) return nullptr;
  std::u16string wide = win::ToUtf16(s);
  BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!b) _com_issue_error(E_OUTOFMEMORY);
  return b;
}

BSTR FromWide(const char16_t* s) {
  if (!s) return nullptr;
  BSTR b = SysAllocString(s);
  if (!b) _com_issue_error(E_OUTOFMEMORY);
  return b;
}

BSTR Concat(BSTR a, BSTR b) {
  UINT la = SysStringByteLen(a), lb = SysStringByteLen(b);
  BSTR out = SysAllocStringByteLen(nullptr, la + lb);
  if (!out) _com_issue_error(E_OUTOFMEMORY);
  if (la) std::memcpy(out, a, la);
  if (lb) std::memcpy(reinterpret_cast<char*>(out) + la, b, lb);
  return out;
}
}  // namespace

_bstr_t::_bstr_t(const _bstr_t& s) noexcept : m_Data(s.m_Data) {
  if (m_Data) ++m_Data->refs;
}

_bstr_t::_bstr_t(_bstr_t&& s) noexcept : m_Data(s.m_Data) { s.m_Data = nullptr; }

_bstr_t::_bstr_t(const char* s) : m_Data(new Data(FromUtf8(s))) {}

_bstr_t::_bstr_t(const char16_t* s) : m_Data(new Data(FromWide(s))) {}

_bstr_t::_bstr_t(BSTR bstr, bool fCopy) : m_Data(new Data(fCopy ? CopyOf(bstr) : bstr)) {}

_bstr_t::~_bstr_t() { Free(); }

void _bstr_t::Free() noexcept {
  if (m_Data && --m_Data->refs == 0) delete m_Data;
  m_Data = nullptr;
}

_bstr_t& _bstr_t::operator=(const _bstr_t& s) noexcept {
  if (m_Data != s.m_Data) {
    Free();
    m_Data = s.m_Data;
    if (m_Data) ++m_Data->refs;
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& s) noexcept {
  if (this != &s) {
    Free();
    m_Data = s.m_Data;
    s.m_Data = nullptr;
  }
  return *this;
}

_bstr_t& _bstr_t::operator=(const char* s) { return *this = _bstr_t(s); }

_bstr_t& _bstr_t::operator=(const char16_t* s) { return *this = _bstr_t(s); }

_bstr_t& _bstr_t::operator+=(const _bstr_t& s) {
  BSTR joined = Concat(m_Data ? m_Data->wide : nullptr, s.m_Data ? s.m_Data->wide : nullptr);
  *this = _bstr_t(joined, false);
  return *this;
}

_bstr_t _bstr_t::operator+(const _bstr_t& s) const {
  _bstr_t out(*this);
  out += s;
  return out;
}

_bstr_t operator+(const char* s1, const _bstr_t& s2) { return _bstr_t(s1) + s2; }

_bstr_t operator+(const char16_t* s1, const _bstr_t& s2) { return _bstr_t(s1) + s2; }

_bstr_t::operator const char16_t*() const noexcept { return m_Data ? m_Data->wide : nullptr; }

_bstr_t::operator char16_t*() const noexcept { return m_Data ? m_Data->wide : nullptr; }

_bstr_t::operator const char*() const { return static_cast<char*>(*this); }

_bstr_t::operator char*() const {
  if (!m_Data || !m_Data->wide) return nullptr;
  if (!m_Data->narrow) {
    std::string utf8 = win::ToUtf8(std::u16string_view(m_Data->wide, SysStringLen(m_Data->wide)));
    char* narrow = new char[utf8.size() + 1];
    std::memcpy(narrow, utf8.c_str(), utf8.size() + 1);
    m_Data->narrow = narrow;
  }
  return m_Data->narrow;
}

bool _bstr_t::operator!() const noexcept { return !m_Data || !m_Data->wide; }

int _bstr_t::Compare(const _bstr_t& s) const noexcept {
  BSTR a = m_Data ? m_Data->wide : nullptr;
  BSTR b = s.m_Data ? s.m_Data->wide : nullptr;
  if (a == b) return 0;
  UINT la = SysStringLen(a), lb = SysStringLen(b);
  UINT n = la < lb ? la : lb;
  for (UINT i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return la < lb ? -1 : la > lb ? 1 : 0;
}

BSTR _bstr_t::copy(bool fCopy) const {
  if (!m_Data) return nullptr;
  return fCopy ? CopyOf(m_Data->wide) : m_Data->wide;
}

unsigned int _bstr_t::length() const noexcept { return m_Data ? SysStringLen(m_Data->wide) : 0; }

void _bstr_t::Assign(BSTR s) {
  BSTR copy = CopyOf(s);
  if (m_Data && m_Data->refs == 1) {
    SysFreeString(m_Data->wide);
    delete[] m_Data->narrow;
    m_Data->narrow = nullptr;
    m_Data->wide = copy;
  } else {
    Free();
    m_Data = new Data(copy);
  }
}

BSTR& _bstr_t::GetBSTR() {
  if (!m_Data) m_Data = new Data(nullptr);
  return m_Data->wide;
}

BSTR* _bstr_t::GetAddress() {
  Attach(nullptr);
  return &m_Data->wide;
}

void _bstr_t::Attach(BSTR s) {
  Free();
  m_Data = new Data(s);
}

BSTR _bstr_t::Detach() {
  if (!m_Data) return nullptr;
  if (m_Data->refs != 1) _com_issue_error(E_POINTER);
  BSTR out = m_Data->wide;
  m_Data->wide = nullptr;
  Free();
  return out;
}
