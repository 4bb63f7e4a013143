#pragma once
// The class library's string: a value class over std::basic_string. CStringW (= CString) holds
// UTF-16 text, CStringA holds "ANSI" text, which is UTF-8 here; constructing one from the other
// converts. Positions and lengths are code units. Format follows the Microsoft printf rules
// (%s is wide in a wide format).

#include <cstdarg>
#include <cstddef>
#include <string>
#include <type_traits>

#include "platform/win/types.h"

[[noreturn]] void AfxThrowInvalidArgException();

template <typename CharT>
class CStringT {
 public:
  using XCHAR = CharT;
  using PXSTR = CharT*;
  using PCXSTR = const CharT*;
  using YCHAR = std::conditional_t<std::is_same_v<CharT, char16_t>, char, char16_t>;
  using PCYSTR = const YCHAR*;
  using StringType = std::basic_string<CharT>;

  CStringT() = default;
  CStringT(const CStringT&) = default;
  CStringT(CStringT&&) noexcept = default;
  CStringT& operator=(const CStringT&) = default;
  CStringT& operator=(CStringT&&) noexcept = default;

  CStringT(std::nullptr_t) {}
  CStringT(PCXSTR s) : m_str(s ? StringType(s) : StringType()) {}  // null gives an empty string
  CStringT(PCXSTR s, int length) : m_str(s && length > 0 ? StringType(s, static_cast<size_t>(length)) : StringType()) {}
  CStringT(PCYSTR s);
  CStringT(PCYSTR s, int length);
  CStringT(const CStringT<YCHAR>& other);
  CStringT(XCHAR ch, int repeat = 1) : m_str(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
  CStringT(const StringType& s) : m_str(s) {}
  CStringT(StringType&& s) noexcept : m_str(std::move(s)) {}

  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  PCXSTR GetString() const { return m_str.c_str(); }
  operator PCXSTR() const { return m_str.c_str(); }
  // The underlying text, for the platform helpers that take standard strings.
  const StringType& Str() const { return m_str; }

  // Out-of-range indices throw CInvalidArgException.
  XCHAR GetAt(int index) const;
  void SetAt(int index, XCHAR ch);
  XCHAR operator[](int index) const { return GetAt(index); }

  // GetBuffer gives a writable buffer of at least minLength units (plus a terminator);
  // ReleaseBuffer ends the write: -1 takes the length up to the first zero.
  PXSTR GetBuffer() { return m_str.data(); }
  PXSTR GetBuffer(int minLength);
  PXSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
  void Preallocate(int length) { m_str.reserve(length > 0 ? static_cast<size_t>(length) : 0); }
  void FreeExtra() { m_str.shrink_to_fit(); }
  void Truncate(int length);
  int GetAllocLength() const { return static_cast<int>(m_str.capacity()); }

  CStringT& operator+=(const CStringT& s) { m_str += s.m_str; return *this; }
  CStringT& operator+=(PCXSTR s) { if (s) m_str += s; return *this; }
  CStringT& operator+=(PCYSTR s) { m_str += CStringT(s).m_str; return *this; }
  CStringT& operator+=(XCHAR ch) { m_str += ch; return *this; }
  void Append(PCXSTR s) { *this += s; }
  void Append(PCXSTR s, int length) { if (s && length > 0) m_str.append(s, static_cast<size_t>(length)); }
  void AppendChar(XCHAR ch) { m_str += ch; }

  friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.m_str + b.m_str); }
  friend CStringT operator+(const CStringT& a, PCXSTR b) { CStringT r(a); r += b; return r; }
  friend CStringT operator+(PCXSTR a, const CStringT& b) { CStringT r(a); r += b; return r; }
  friend CStringT operator+(const CStringT& a, XCHAR b) { CStringT r(a); r += b; return r; }
  friend CStringT operator+(XCHAR a, const CStringT& b) { CStringT r(a); r += b; return r; }

  // Comparisons by code unit, as wcscmp.
  int Compare(PCXSTR s) const;
  int CompareNoCase(PCXSTR s) const;
  int Collate(PCXSTR s) const { return Compare(s); }
  int CollateNoCase(PCXSTR s) const { return CompareNoCase(s); }

  friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_str == b.m_str; }
  friend bool operator==(const CStringT& a, PCXSTR b) { return a.Compare(b) == 0; }
  friend bool operator==(PCXSTR a, const CStringT& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return !(a == b); }
  friend bool operator!=(const CStringT& a, PCXSTR b) { return !(a == b); }
  friend bool operator!=(PCXSTR a, const CStringT& b) { return !(b == a); }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.Compare(b) < 0; }
  friend bool operator<(const CStringT& a, PCXSTR b) { return a.Compare(b) < 0; }
  friend bool operator<(PCXSTR a, const CStringT& b) { return b.Compare(a) > 0; }
  friend bool operator>(const CStringT& a, const CStringT& b) { return a.Compare(b) > 0; }
  friend bool operator>(const CStringT& a, PCXSTR b) { return a.Compare(b) > 0; }
  friend bool operator>(PCXSTR a, const CStringT& b) { return b.Compare(a) < 0; }
  friend bool operator<=(const CStringT& a, const CStringT& b) { return a.Compare(b) <= 0; }
  friend bool operator<=(const CStringT& a, PCXSTR b) { return a.Compare(b) <= 0; }
  friend bool operator<=(PCXSTR a, const CStringT& b) { return b.Compare(a) >= 0; }
  friend bool operator>=(const CStringT& a, const CStringT& b) { return a.Compare(b) >= 0; }
  friend bool operator>=(const CStringT& a, PCXSTR b) { return a.Compare(b) >= 0; }
  friend bool operator>=(PCXSTR a, const CStringT& b) { return b.Compare(a) <= 0; }

  void Format(PCXSTR format, ...);
  void AppendFormat(PCXSTR format, ...);
  void FormatV(PCXSTR format, va_list args);
  void AppendFormatV(PCXSTR format, va_list args);

  // Out-of-range arguments are clipped: Mid past the end gives an empty string.
  CStringT Left(int count) const;
  CStringT Mid(int first) const { return Mid(first, GetLength() - first); }
  CStringT Mid(int first, int count) const;
  CStringT Right(int count) const;

  // Index of the first match at or after start; -1 when none or start is out of range.
  // Empty text is found at start.
  int Find(XCHAR ch, int start = 0) const;
  int Find(PCXSTR sub, int start = 0) const;
  int ReverseFind(XCHAR ch) const;
  int FindOneOf(PCXSTR charSet) const;

  // Each returns the number of replacements or removals.
  int Replace(XCHAR oldCh, XCHAR newCh);
  int Replace(PCXSTR oldText, PCXSTR newText);
  int Remove(XCHAR ch);
  // Each returns the new length.
  int Insert(int index, XCHAR ch);
  int Insert(int index, PCXSTR s);
  int Delete(int index, int count = 1);

  CStringT& MakeLower();
  CStringT& MakeUpper();
  CStringT& MakeReverse();

  // Without an argument white space is trimmed.
  CStringT& Trim() { TrimRight(); return TrimLeft(); }
  CStringT& Trim(XCHAR target) { TrimRight(target); return TrimLeft(target); }
  CStringT& Trim(PCXSTR targets) { TrimRight(targets); return TrimLeft(targets); }
  CStringT& TrimLeft();
  CStringT& TrimLeft(XCHAR target);
  CStringT& TrimLeft(PCXSTR targets);
  CStringT& TrimRight();
  CStringT& TrimRight(XCHAR target);
  CStringT& TrimRight(PCXSTR targets);

  CStringT SpanIncluding(PCXSTR charSet) const;
  CStringT SpanExcluding(PCXSTR charSet) const;
  // The next token at or after start, skipping leading delimiters; start moves past the token's
  // delimiter. At the end the result is empty and start becomes -1. A negative start throws
  // CInvalidArgException.
  CStringT Tokenize(PCXSTR tokens, int& start) const;

  // Loads a string resource through the resource chain (AfxFindStringResourceHandle) or from
  // the given module. FALSE, and the string unchanged, when the id is not found.
  BOOL LoadString(UINT id);
  BOOL LoadString(HINSTANCE instance, UINT id);

 private:
  StringType m_str;
};

extern template class CStringT<char16_t>;
extern template class CStringT<char>;

using CStringW = CStringT<char16_t>;
using CStringA = CStringT<char>;
using CString = CStringW;

// The sub-string number 'index' of a text separated by 'separator'; FALSE (and an empty result)
// when the text has fewer parts.
BOOL AfxExtractSubString(CStringW& result, const char16_t* fullText, int index, char16_t separator = u'\n');
