#include "platform/mfc/cstringt.h"

#include <algorithm>
#include <string_view>

#include "platform/mfc/exceptions.h"
#include "platform/mfc/resource_chain.h"
#include "platform/win/text.h"

namespace {

template <typename C>
struct Traits;

template <>
struct Traits<char16_t> {
  static std::u16string FromOther(const char* s, size_t n) { return win::ToUtf16(std::string_view(s, n)); }
  static std::u16string FromWide(std::u16string&& s) { return std::move(s); }
  static std::u16string VFormat(const char16_t* f, va_list a) { return win::VFormat(f, a); }
  static int CompareNoCase(std::u16string_view a, std::u16string_view b) { return win::CompareNoCase(a, b); }
  static std::u16string Lower(const std::u16string& s) { return win::ToLower(s); }
  static std::u16string Upper(const std::u16string& s) { return win::ToUpper(s); }
  static bool IsSpace(char16_t c) { return iswspace(c); }
};

template <>
struct Traits<char> {
  static std::string FromOther(const char16_t* s, size_t n) { return win::ToUtf8(std::u16string_view(s, n)); }
  static std::string FromWide(std::u16string&& s) { return win::ToUtf8(s); }
  static std::string VFormat(const char* f, va_list a) { return win::VFormatA(f, a); }
  static int CompareNoCase(std::string_view a, std::string_view b) { return win::CompareNoCaseA(a, b); }
  static std::string Lower(const std::string& s) { return win::ToUtf8(win::ToLower(win::ToUtf16(s))); }
  static std::string Upper(const std::string& s) { return win::ToUtf8(win::ToUpper(win::ToUtf16(s))); }
  static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
};

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

template <typename CharT>
CStringT<CharT>::CStringT(PCYSTR s) {
  if (s) m_str = Traits<CharT>::FromOther(s, std::char_traits<YCHAR>::length(s));
}

template <typename CharT>
CStringT<CharT>::CStringT(PCYSTR s, int length) {
  if (s && length > 0) m_str = Traits<CharT>::FromOther(s, static_cast<size_t>(length));
}

template <typename CharT>
CStringT<CharT>::CStringT(const CStringT<YCHAR>& other)
    : m_str(Traits<CharT>::FromOther(other.GetString(), static_cast<size_t>(other.GetLength()))) {}

template <typename CharT>
CharT CStringT<CharT>::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
  return m_str[static_cast<size_t>(index)];
}

template <typename CharT>
void CStringT<CharT>::SetAt(int index, XCHAR ch) {
  if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
  m_str[static_cast<size_t>(index)] = ch;
}

template <typename CharT>
CharT* CStringT<CharT>::GetBuffer(int minLength) {
  if (minLength > GetLength()) m_str.resize(static_cast<size_t>(minLength));
  return m_str.data();
}

template <typename CharT>
CharT* CStringT<CharT>::GetBufferSetLength(int length) {
  m_str.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return m_str.data();
}

template <typename CharT>
void CStringT<CharT>::ReleaseBuffer(int newLength) {
  size_t n = m_str.size();
  if (newLength < 0) {
    size_t zero = m_str.find(CharT(0));
    if (zero != StringType::npos) n = zero;
  } else {
    n = std::min(n, static_cast<size_t>(newLength));
  }
  m_str.resize(n);
}

template <typename CharT>
void CStringT<CharT>::Truncate(int length) {
  if (length >= 0 && length < GetLength()) m_str.resize(static_cast<size_t>(length));
}

template <typename CharT>
int CStringT<CharT>::Compare(PCXSTR s) const {
  return Sign(std::basic_string_view<CharT>(m_str.c_str()).compare(s ? s : StringType().c_str()));
}

template <typename CharT>
int CStringT<CharT>::CompareNoCase(PCXSTR s) const {
  return Sign(Traits<CharT>::CompareNoCase(m_str.c_str(), s ? std::basic_string_view<CharT>(s)
                                                             : std::basic_string_view<CharT>()));
}

template <typename CharT>
void CStringT<CharT>::Format(PCXSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

template <typename CharT>
void CStringT<CharT>::AppendFormat(PCXSTR format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

template <typename CharT>
void CStringT<CharT>::FormatV(PCXSTR format, va_list args) {
  if (!format) AfxThrowInvalidArgException();
  m_str = Traits<CharT>::VFormat(format, args);
}

template <typename CharT>
void CStringT<CharT>::AppendFormatV(PCXSTR format, va_list args) {
  if (!format) AfxThrowInvalidArgException();
  m_str += Traits<CharT>::VFormat(format, args);
}

template <typename CharT>
CStringT<CharT> CStringT<CharT>::Left(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CStringT(m_str.substr(0, static_cast<size_t>(count)));
}

template <typename CharT>
CStringT<CharT> CStringT<CharT>::Mid(int first, int count) const {
  const int length = GetLength();
  first = std::max(first, 0);
  count = std::max(count, 0);
  if (first >= length || count == 0) return CStringT();
  count = std::min(count, length - first);
  return CStringT(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

template <typename CharT>
CStringT<CharT> CStringT<CharT>::Right(int count) const {
  count = std::clamp(count, 0, GetLength());
  return CStringT(m_str.substr(m_str.size() - static_cast<size_t>(count)));
}

template <typename CharT>
int CStringT<CharT>::Find(XCHAR ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  size_t pos = m_str.find(ch, static_cast<size_t>(start));
  return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

template <typename CharT>
int CStringT<CharT>::Find(PCXSTR sub, int start) const {
  if (!sub || start < 0 || start > GetLength()) return -1;
  size_t pos = m_str.find(sub, static_cast<size_t>(start));
  return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

template <typename CharT>
int CStringT<CharT>::ReverseFind(XCHAR ch) const {
  size_t pos = m_str.rfind(ch);
  return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

template <typename CharT>
int CStringT<CharT>::FindOneOf(PCXSTR charSet) const {
  if (!charSet || !*charSet) return -1;
  size_t pos = m_str.find_first_of(charSet);
  return pos == StringType::npos ? -1 : static_cast<int>(pos);
}

template <typename CharT>
int CStringT<CharT>::Replace(XCHAR oldCh, XCHAR newCh) {
  if (oldCh == newCh) return 0;
  int count = 0;
  for (auto& c : m_str) {
    if (c == oldCh) {
      c = newCh;
      ++count;
    }
  }
  return count;
}

template <typename CharT>
int CStringT<CharT>::Replace(PCXSTR oldText, PCXSTR newText) {
  if (!oldText || !*oldText) return 0;
  const StringType from(oldText);
  const StringType to(newText ? newText : StringType().c_str());
  StringType out;
  int count = 0;
  size_t pos = 0;
  for (;;) {
    size_t hit = m_str.find(from, pos);
    if (hit == StringType::npos) break;
    out.append(m_str, pos, hit - pos);
    out += to;
    pos = hit + from.size();
    ++count;
  }
  if (count) {
    out.append(m_str, pos, StringType::npos);
    m_str = std::move(out);
  }
  return count;
}

template <typename CharT>
int CStringT<CharT>::Remove(XCHAR ch) {
  const size_t before = m_str.size();
  std::erase(m_str, ch);
  return static_cast<int>(before - m_str.size());
}

template <typename CharT>
int CStringT<CharT>::Insert(int index, XCHAR ch) {
  index = std::clamp(index, 0, GetLength());
  m_str.insert(static_cast<size_t>(index), 1, ch);
  return GetLength();
}

template <typename CharT>
int CStringT<CharT>::Insert(int index, PCXSTR s) {
  index = std::clamp(index, 0, GetLength());
  if (s) m_str.insert(static_cast<size_t>(index), s);
  return GetLength();
}

template <typename CharT>
int CStringT<CharT>::Delete(int index, int count) {
  index = std::max(index, 0);
  count = std::max(count, 0);
  const int length = GetLength();
  if (index < length && count > 0) {
    count = std::min(count, length - index);
    m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  }
  return GetLength();
}

template <typename CharT>
CStringT<CharT>& CStringT<CharT>::MakeLower() {
  m_str = Traits<CharT>::Lower(m_str);
  return *this;
}

template <typename CharT>
CStringT<CharT>& CStringT<CharT>::MakeUpper() {
  m_str = Traits<CharT>::Upper(m_str);
  return *this;
}

template <typename CharT>
CStringT<CharT>& CStringT<CharT>::MakeReverse() {
  std::reverse(m_str.begin(), m_str.end());
  return *this;
}

template <typename CharT>
CStringT<CharT>& CStringT<CharT>::TrimLeft() {
  size_t n = 0;
  while (n < m_str.size() && Traits<CharT>::IsSpace(m_str[n])) ++n;
  m_str.erase(0, n);
  return *this;
}

template <typename CharT>
CStringT<CharT>& CStringT<CharT>::TrimLeft(XCHAR target) {
  size_t n = m_str.find_first_not_of(target);
  m_str.erase(0, n == StringType::npos ? m_str.size() : n);
  return *this;
}

template <typename CharT>
CStringT<CharT>& CStringT<CharT>::TrimLeft(PCXSTR targets) {
  if (!targets || !*targets) return *this;
  size_t n = m_str.find_first_not_of(targets);
  m_str.erase(0, n == StringType::npos ? m_str.size() : n);
  return *this;
}

template <typename CharT>
CStringT<CharT>& CStringT<CharT>::TrimRight() {
  size_t n = m_str.size();
  while (n > 0 && Traits<CharT>::IsSpace(m_str[n - 1])) --n;
  m_str.resize(n);
  return *this;
}

template <typename CharT>
CStringT<CharT>& CStringT<CharT>::TrimRight(XCHAR target) {
  size_t n = m_str.find_last_not_of(target);
  m_str.resize(n == StringType::npos ? 0 : n + 1);
  return *this;
}

template <typename CharT>
CStringT<CharT>& CStringT<CharT>::TrimRight(PCXSTR targets) {
  if (!targets || !*targets) return *this;
  size_t n = m_str.find_last_not_of(targets);
  m_str.resize(n == StringType::npos ? 0 : n + 1);
  return *this;
}

template <typename CharT>
CStringT<CharT> CStringT<CharT>::SpanIncluding(PCXSTR charSet) const {
  if (!charSet || !*charSet) return CStringT();
  size_t n = m_str.find_first_not_of(charSet);
  return Left(n == StringType::npos ? GetLength() : static_cast<int>(n));
}

template <typename CharT>
CStringT<CharT> CStringT<CharT>::SpanExcluding(PCXSTR charSet) const {
  if (!charSet || !*charSet) return *this;
  size_t n = m_str.find_first_of(charSet);
  return Left(n == StringType::npos ? GetLength() : static_cast<int>(n));
}

template <typename CharT>
CStringT<CharT> CStringT<CharT>::Tokenize(PCXSTR tokens, int& start) const {
  if (start < 0) AfxThrowInvalidArgException();
  const int length = GetLength();
  if (start < length) {
    if (!tokens || !*tokens) {
      // Without delimiters the rest is one token; the next call ends the walk.
      CStringT rest = Mid(start);
      start = length;
      return rest;
    }
    size_t from = m_str.find_first_not_of(tokens, static_cast<size_t>(start));
    if (from != StringType::npos) {
      size_t end = m_str.find_first_of(tokens, from);
      if (end == StringType::npos) end = m_str.size();
      start = static_cast<int>(end) + 1;
      return CStringT(m_str.substr(from, end - from));
    }
  }
  start = -1;
  return CStringT();
}

template <typename CharT>
BOOL CStringT<CharT>::LoadString(UINT id) {
  std::u16string text;
  if (!mfc::LoadChainText(id, text)) return FALSE;
  m_str = Traits<CharT>::FromWide(std::move(text));
  return TRUE;
}

template <typename CharT>
BOOL CStringT<CharT>::LoadString(HINSTANCE instance, UINT id) {
  std::u16string text;
  if (!mfc::LoadResourceText(instance, id, text)) return FALSE;
  m_str = Traits<CharT>::FromWide(std::move(text));
  return TRUE;
}

template class CStringT<char16_t>;
template class CStringT<char>;

BOOL AfxExtractSubString(CStringW& result, const char16_t* fullText, int index, char16_t separator) {
  result.Empty();
  if (!fullText || index < 0) return FALSE;
  std::u16string_view text(fullText);
  size_t begin = 0;
  for (; index > 0; --index) {
    size_t next = text.find(separator, begin);
    if (next == std::u16string_view::npos) return FALSE;
    begin = next + 1;
  }
  size_t end = text.find(separator, begin);
  if (end == std::u16string_view::npos) end = text.size();
  result = CStringW(std::u16string(text.substr(begin, end - begin)));
  return TRUE;
}
