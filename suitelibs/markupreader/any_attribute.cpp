#include "suitelibs/markupreader/any_attribute.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/com/bstr.h"
#include "platform/com/safe_array.h"
#include "platform/win/clock.h"
#include "platform/win/text.h"

namespace {

template <typename T>
void PutLE(std::vector<uint8_t>& out, T value) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));  // the build targets are little-endian
}

template <typename T>
T GetLE(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof(T));
  return value;
}

// Size in bytes of one element of a known type, 0 for a type of any size.
uint32_t ElementSize(int32_t type) {
  switch (type) {
    case CAnyAttribute::eString: return 2;
    case CAnyAttribute::eShort: return 2;
    case CAnyAttribute::eInt: return 4;
    case CAnyAttribute::eDouble: return 8;
    case CAnyAttribute::eDate: return 8;
    case CAnyAttribute::eFloat: return 4;
    case CAnyAttribute::eIntArray: return 4;
    case CAnyAttribute::eDoubleArray: return 8;
    default: return 0;
  }
}

bool IsScalar(int32_t type) {
  return type == CAnyAttribute::eShort || type == CAnyAttribute::eInt || type == CAnyAttribute::eDouble ||
         type == CAnyAttribute::eDate || type == CAnyAttribute::eFloat;
}

std::string ShortestText(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof(buf), value);
  return std::string(buf, res.ptr);
}

std::string ShortestText(float value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof(buf), value);
  return std::string(buf, res.ptr);
}

// The whole text as a number; surrounding blanks allowed.
bool ParseNumber(const std::u16string& text, double& out) {
  std::string s = win::ToUtf8(win::Trim(text));
  if (s.empty()) return false;
  const char* first = s.data();
  if (*first == '+') ++first;
  double value = 0;
  auto res = std::from_chars(first, s.data() + s.size(), value);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  out = value;
  return true;
}

std::u16string DateText(double oleDate) {
  SYSTEMTIME st{};
  if (!VariantTimeToSystemTime(oleDate, &st)) return win::ToUtf16(ShortestText(oleDate));
  return win::Format(u"%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                     st.wSecond);
}

}  // namespace

CAnyAttribute::CAnyAttribute(int32_t value) { SetData(value); }
CAnyAttribute::CAnyAttribute(float value) { SetData(value); }
CAnyAttribute::CAnyAttribute(double value) { SetData(value); }
CAnyAttribute::CAnyAttribute(const std::u16string& value) { SetData(value); }
CAnyAttribute::CAnyAttribute(const char16_t* value) {
  if (value) SetData(std::u16string(value));
}
CAnyAttribute::CAnyAttribute(const std::vector<int32_t>& values) { SetData(values); }
CAnyAttribute::CAnyAttribute(const std::vector<double>& values) { SetData(values); }

bool CAnyAttribute::operator==(const CAnyAttribute& other) const {
  return m_type == other.m_type && m_bytes == other.m_bytes;
}

void CAnyAttribute::Clear() {
  m_type = eEmpty;
  m_bytes.clear();
}

void CAnyAttribute::SetData(int32_t value) {
  m_type = eInt;
  m_bytes.clear();
  PutLE(m_bytes, value);
}

void CAnyAttribute::SetData(int16_t value) {
  m_type = eShort;
  m_bytes.clear();
  PutLE(m_bytes, value);
}

void CAnyAttribute::SetData(float value) {
  m_type = eFloat;
  m_bytes.clear();
  PutLE(m_bytes, value);
}

void CAnyAttribute::SetData(double value) {
  m_type = eDouble;
  m_bytes.clear();
  PutLE(m_bytes, value);
}

void CAnyAttribute::SetDate(double oleDate) {
  m_type = eDate;
  m_bytes.clear();
  PutLE(m_bytes, oleDate);
}

void CAnyAttribute::SetData(const std::u16string& value) {
  m_type = eString;
  m_bytes.clear();
  m_bytes.reserve(value.size() * 2);
  for (char16_t c : value) PutLE(m_bytes, static_cast<uint16_t>(c));
}

void CAnyAttribute::SetData(const std::vector<int32_t>& values) {
  m_type = eIntArray;
  m_bytes.clear();
  for (int32_t v : values) PutLE(m_bytes, v);
}

void CAnyAttribute::SetData(const std::vector<double>& values) {
  m_type = eDoubleArray;
  m_bytes.clear();
  for (double v : values) PutLE(m_bytes, v);
}

bool CAnyAttribute::SetRawData(const void* data, int32_t type, uint32_t size) {
  if (size != 0 && !data) return false;
  if (type == eEmpty) {
    if (size != 0) return false;
    Clear();
    return true;
  }
  const uint32_t element = ElementSize(type);
  if (element != 0) {
    if (IsScalar(type) ? size != element : size % element != 0) return false;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  m_bytes.assign(p, p + size);
  m_type = type;
  return true;
}

bool CAnyAttribute::Extract(int32_t& out) const {
  const uint8_t* p = m_bytes.data();
  switch (m_type) {
    case eShort: out = GetLE<int16_t>(p); return true;
    case eInt: out = GetLE<int32_t>(p); return true;
    case eDouble:
    case eDate:
    case eFloat:
    case eString: {
      double value = 0;
      if (!Extract(value)) return false;
      value = std::trunc(value);
      if (!(value >= -2147483648.0 && value <= 2147483647.0)) return false;
      out = static_cast<int32_t>(value);
      return true;
    }
    default: return false;
  }
}

bool CAnyAttribute::Extract(double& out) const {
  const uint8_t* p = m_bytes.data();
  switch (m_type) {
    case eShort: out = GetLE<int16_t>(p); return true;
    case eInt: out = GetLE<int32_t>(p); return true;
    case eDouble:
    case eDate: out = GetLE<double>(p); return true;
    case eFloat: out = GetLE<float>(p); return true;
    case eString: {
      std::u16string text;
      Extract(text);
      return ParseNumber(text, out);
    }
    default: return false;
  }
}

bool CAnyAttribute::Extract(std::u16string& out, bool forDisplay) const {
  out.clear();
  const uint8_t* p = m_bytes.data();
  switch (m_type) {
    case eEmpty: return false;
    case eString:
      out.reserve(m_bytes.size() / 2);
      for (size_t i = 0; i + 1 < m_bytes.size(); i += 2) out.push_back(static_cast<char16_t>(GetLE<uint16_t>(p + i)));
      return true;
    case eShort: out = win::ToUtf16(std::to_string(GetLE<int16_t>(p))); return true;
    case eInt: out = win::ToUtf16(std::to_string(GetLE<int32_t>(p))); return true;
    case eDouble: out = win::ToUtf16(ShortestText(GetLE<double>(p))); return true;
    case eFloat: out = win::ToUtf16(ShortestText(GetLE<float>(p))); return true;
    case eDate:
      out = forDisplay ? DateText(GetLE<double>(p)) : win::ToUtf16(ShortestText(GetLE<double>(p)));
      return true;
    case eIntArray:
    case eDoubleArray: {
      std::string text;
      const size_t step = m_type == eIntArray ? 4 : 8;
      for (size_t i = 0; i + step <= m_bytes.size(); i += step) {
        if (i) text += ',';
        text += m_type == eIntArray ? std::to_string(GetLE<int32_t>(p + i)) : ShortestText(GetLE<double>(p + i));
      }
      out = win::ToUtf16(text);
      return true;
    }
    default: return false;
  }
}

bool CAnyAttribute::Extract(VARIANT& out) const {
  VariantClear(&out);
  const uint8_t* p = m_bytes.data();
  switch (m_type) {
    case eEmpty: return true;
    case eString: {
      std::u16string text;
      Extract(text);
      out.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      if (!out.bstrVal) return false;
      out.vt = VT_BSTR;
      return true;
    }
    case eShort: out.vt = VT_I2; out.iVal = GetLE<int16_t>(p); return true;
    case eInt: out.vt = VT_I4; out.lVal = GetLE<int32_t>(p); return true;
    case eDouble: out.vt = VT_R8; out.dblVal = GetLE<double>(p); return true;
    case eDate: out.vt = VT_DATE; out.date = GetLE<double>(p); return true;
    case eFloat: out.vt = VT_R4; out.fltVal = GetLE<float>(p); return true;
    case eIntArray:
    case eDoubleArray: {
      const bool ints = m_type == eIntArray;
      const ULONG count = static_cast<ULONG>(m_bytes.size() / (ints ? 4 : 8));
      SAFEARRAY* array = SafeArrayCreateVector(ints ? VT_I4 : VT_R8, 0, count);
      if (!array) return false;
      void* data = nullptr;
      if (SafeArrayAccessData(array, &data) != S_OK) {
        SafeArrayDestroy(array);
        return false;
      }
      if (!m_bytes.empty()) std::memcpy(data, m_bytes.data(), m_bytes.size());
      SafeArrayUnaccessData(array);
      out.vt = static_cast<VARTYPE>(VT_ARRAY | (ints ? VT_I4 : VT_R8));
      out.parray = array;
      return true;
    }
    default: return false;
  }
}

bool CAnyAttribute::Extract(std::vector<int32_t>& out) const {
  if (m_type != eIntArray) return false;
  out.clear();
  for (size_t i = 0; i + 4 <= m_bytes.size(); i += 4) out.push_back(GetLE<int32_t>(m_bytes.data() + i));
  return true;
}

bool CAnyAttribute::Extract(std::vector<double>& out) const {
  if (m_type != eDoubleArray) return false;
  out.clear();
  for (size_t i = 0; i + 8 <= m_bytes.size(); i += 8) out.push_back(GetLE<double>(m_bytes.data() + i));
  return true;
}
