#include "platform/win/text.h"

#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/errors.h"

namespace {

locale_t Utf8Locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void AppendAscii(std::u16string& out, const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(s[i]));
}

// The leading run of ASCII units of a wide text, for the narrow number parsers; parsers stop at
// the first non-ASCII unit anyway, so offsets into the copy equal offsets into the original.
std::string AsciiPrefix(const char16_t* s) {
  std::string out;
  if (!s) return out;
  for (; *s && *s < 0x80; ++s) out.push_back(static_cast<char>(*s));
  return out;
}

template <typename T>
T ParseSigned(const char16_t* s, char16_t** end, int base, T lo, T hi) {
  std::string a = AsciiPrefix(s);
  char* e = nullptr;
  errno = 0;
  long long v = strtoll(a.c_str(), &e, base);
  if (end) *end = const_cast<char16_t*>(s) + (e - a.c_str());
  if (v > static_cast<long long>(hi)) {
    errno = ERANGE;
    return hi;
  }
  if (v < static_cast<long long>(lo)) {
    errno = ERANGE;
    return lo;
  }
  return static_cast<T>(v);
}

char16_t* FormatIntoBuffer(char16_t* buf, size_t count, const std::u16string& s, bool clearOnOverflow, int* result) {
  if (!buf || count == 0) {
    *result = -1;
    return buf;
  }
  if (s.size() + 1 > count) {
    if (clearOnOverflow) {
      buf[0] = 0;
    } else {
      std::memcpy(buf, s.data(), (count - 1) * sizeof(char16_t));
      buf[count - 1] = 0;
    }
    *result = -1;
    return buf;
  }
  std::memcpy(buf, s.data(), s.size() * sizeof(char16_t));
  buf[s.size()] = 0;
  *result = static_cast<int>(s.size());
  return buf;
}

char16_t* IntToWide(unsigned long long mag, bool neg, char16_t* buf, int radix) {
  if (!buf) return buf;
  if (radix < 2 || radix > 36) {
    buf[0] = 0;
    return buf;
  }
  char tmp[72];
  int n = 0;
  do {
    int d = static_cast<int>(mag % radix);
    tmp[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    mag /= radix;
  } while (mag);
  int k = 0;
  if (neg) buf[k++] = u'-';
  while (n) buf[k++] = static_cast<char16_t>(tmp[--n]);
  buf[k] = 0;
  return buf;
}

}  // namespace

namespace win {

std::u16string ToUtf16(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  size_t i = 0;
  const size_t n = in.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, minimum = 0x10000;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    size_t j = i + 1;
    for (int k = 0; ok && k < extra; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      unsigned char cc = static_cast<unsigned char>(in[j]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    AppendUtf16(out, cp);
    i = j;
  }
  return out;
}

std::string ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

char16_t ToLower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (IsSurrogate(c)) return c;
  wint_t r = towlower_l(static_cast<wint_t>(c), Utf8Locale());
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

char16_t ToUpper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (IsSurrogate(c)) return c;
  wint_t r = towupper_l(static_cast<wint_t>(c), Utf8Locale());
  return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

std::u16string ToLower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = ToLower(c);
  return out;
}

std::u16string ToUpper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = ToUpper(c);
  return out;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = ToLower(a[i]), y = ToLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

int CompareNoCaseA(std::string_view a, std::string_view b) { return CompareNoCase(ToUtf16(a), ToUtf16(b)); }

std::u16string Trim(std::u16string_view s) {
  auto ws = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; };
  size_t b = 0, e = s.size();
  while (b < e && ws(s[b])) ++b;
  while (e > b && ws(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

std::u16string VFormat(const char16_t* fmt, va_list args) {
  std::u16string out;
  if (!fmt) return out;
  va_list ap;
  va_copy(ap, args);
  const char16_t* p = fmt;
  while (*p) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    ++p;
    if (*p == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    std::string spec = "%";
    bool leftAlign = false;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
      if (*p == u'-') leftAlign = true;
      spec.push_back(static_cast<char>(*p++));
    }
    int width = -1;
    if (*p == u'*') {
      width = va_arg(ap, int);
      if (width < 0) {
        leftAlign = true;
        spec.push_back('-');
        width = -width;
      }
      spec += std::to_string(width);
      ++p;
    } else {
      std::string digits;
      while (*p >= u'0' && *p <= u'9') digits.push_back(static_cast<char>(*p++));
      if (!digits.empty()) {
        width = std::atoi(digits.c_str());
        spec += digits;
      }
    }
    int precision = -1;
    if (*p == u'.') {
      ++p;
      if (*p == u'*') {
        precision = va_arg(ap, int);
        ++p;
      } else {
        std::string digits;
        while (*p >= u'0' && *p <= u'9') digits.push_back(static_cast<char>(*p++));
        precision = digits.empty() ? 0 : std::atoi(digits.c_str());
      }
      if (precision >= 0) spec += "." + std::to_string(precision);
    }
    // Size modifiers with the Microsoft meanings: l is 32 bits, ll and I64 are 64 bits.
    enum class Size { Default, Char, Short, Long, LongLong, Pointer } size = Size::Default;
    bool narrowText = false, wideText = false;
    for (;;) {
      if (*p == u'h') {
        ++p;
        if (*p == u'h') {
          ++p;
          size = Size::Char;
        } else {
          size = Size::Short;
        }
        narrowText = true;
      } else if (*p == u'l') {
        ++p;
        if (*p == u'l') {
          ++p;
          size = Size::LongLong;
        } else {
          size = Size::Long;
        }
        wideText = true;
      } else if (*p == u'w') {
        ++p;
        wideText = true;
      } else if (*p == u'L') {
        ++p;
      } else if (*p == u'I') {
        if (p[1] == u'6' && p[2] == u'4') {
          p += 3;
          size = Size::LongLong;
        } else if (p[1] == u'3' && p[2] == u'2') {
          p += 3;
          size = Size::Long;
        } else {
          ++p;
          size = Size::Pointer;
        }
      } else if (*p == u'z' || *p == u'j' || *p == u't') {
        ++p;
        size = Size::Pointer;
      } else {
        break;
      }
    }
    char16_t conv = *p;
    if (!conv) break;
    ++p;
    auto pad = [&](std::u16string text) {
      if (width > 0 && static_cast<int>(text.size()) < width) {
        std::u16string fill(static_cast<size_t>(width) - text.size(), u' ');
        text = leftAlign ? text + fill : fill + text;
      }
      out += text;
    };
    char buf[512];
    switch (conv) {
      case u'd':
      case u'i':
      case u'u':
      case u'o':
      case u'x':
      case u'X': {
        bool isSigned = conv == u'd' || conv == u'i';
        long long sv = 0;
        unsigned long long uv = 0;
        switch (size) {
          case Size::LongLong:
          case Size::Pointer:
            if (isSigned) sv = va_arg(ap, long long);
            else uv = va_arg(ap, unsigned long long);
            break;
          case Size::Short:
            if (isSigned) sv = static_cast<short>(va_arg(ap, int));
            else uv = static_cast<unsigned short>(va_arg(ap, unsigned int));
            break;
          case Size::Char:
            if (isSigned) sv = static_cast<signed char>(va_arg(ap, int));
            else uv = static_cast<unsigned char>(va_arg(ap, unsigned int));
            break;
          default:
            if (isSigned) sv = va_arg(ap, int);
            else uv = va_arg(ap, unsigned int);
            break;
        }
        std::string s = spec + "ll" + static_cast<char>(conv);
        int n = isSigned ? std::snprintf(buf, sizeof buf, s.c_str(), sv) : std::snprintf(buf, sizeof buf, s.c_str(), uv);
        if (n > 0) AppendAscii(out, buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        double v = va_arg(ap, double);
        std::string s = spec + static_cast<char>(conv);
        int n = std::snprintf(nullptr, 0, s.c_str(), v);
        if (n > 0) {
          std::vector<char> big(static_cast<size_t>(n) + 1);
          std::snprintf(big.data(), big.size(), s.c_str(), v);
          AppendAscii(out, big.data(), static_cast<size_t>(n));
        }
        break;
      }
      case u'p': {
        void* v = va_arg(ap, void*);
        int n = std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
        std::u16string t;
        AppendAscii(t, buf, static_cast<size_t>(n));
        pad(t);
        break;
      }
      case u'c':
      case u'C': {
        int v = va_arg(ap, int);
        bool narrow = (conv == u'C' && !wideText) || narrowText;
        std::u16string t;
        if (narrow) {
          t = ToUtf16(std::string(1, static_cast<char>(v)));
        } else {
          t.push_back(static_cast<char16_t>(v));
        }
        pad(t);
        break;
      }
      case u's':
      case u'S': {
        bool narrow = (conv == u'S' && !wideText) || narrowText;
        std::u16string t;
        if (narrow) {
          const char* v = va_arg(ap, const char*);
          if (!v) v = "(null)";
          std::string_view sv(v);
          if (precision >= 0) sv = sv.substr(0, static_cast<size_t>(precision) < sv.size() ? static_cast<size_t>(precision) : sv.size());
          t = ToUtf16(sv);
        } else {
          const char16_t* v = va_arg(ap, const char16_t*);
          if (!v) v = u"(null)";
          std::u16string_view sv(v);
          if (precision >= 0 && static_cast<size_t>(precision) < sv.size()) sv = sv.substr(0, static_cast<size_t>(precision));
          t = std::u16string(sv);
        }
        pad(t);
        break;
      }
      case u'n':
        (void)va_arg(ap, void*);  // writing through %n is never done
        break;
      default:
        // Unknown conversion: print it as it stands.
        out.push_back(u'%');
        out.push_back(conv);
        break;
    }
  }
  va_end(ap);
  return out;
}

std::u16string Format(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string s = VFormat(fmt, ap);
  va_end(ap);
  return s;
}

std::string VFormatA(const char* fmt, va_list args) {
  if (!fmt) return {};
  va_list ap;
  va_copy(ap, args);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n), '\0');
  va_copy(ap, args);
  std::vsnprintf(s.data(), s.size() + 1, fmt, ap);
  va_end(ap);
  return s;
}

std::string FormatA(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = VFormatA(fmt, ap);
  va_end(ap);
  return s;
}

}  // namespace win

size_t wcslen(const char16_t* s) {
  if (!s) return 0;
  return std::char_traits<char16_t>::length(s);
}

int wcscmp(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

int wcsncmp(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!a[i]) return 0;
  }
  return 0;
}

int _wcsicmp(const char16_t* a, const char16_t* b) { return win::CompareNoCase(a ? a : u"", b ? b : u""); }

int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char16_t x = win::ToLower(a[i]), y = win::ToLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
  return 0;
}

char16_t* wcscpy(char16_t* dst, const char16_t* src) {
  char16_t* d = dst;
  while ((*d++ = *src++)) {
  }
  return dst;
}

char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

char16_t* wcscat(char16_t* dst, const char16_t* src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}

int wcscpy_s(char16_t* dst, size_t count, const char16_t* src) {
  if (!dst || count == 0) return EINVAL;
  if (!src) {
    dst[0] = 0;
    return EINVAL;
  }
  size_t n = wcslen(src);
  if (n + 1 > count) {
    dst[0] = 0;
    return ERANGE;
  }
  std::memcpy(dst, src, (n + 1) * sizeof(char16_t));
  return 0;
}

int wcsncpy_s(char16_t* dst, size_t count, const char16_t* src, size_t n) {
  if (!dst || count == 0) return EINVAL;
  if (!src) {
    dst[0] = 0;
    return EINVAL;
  }
  size_t len = 0;
  while (len < n && src[len]) ++len;
  if (len + 1 > count) {
    dst[0] = 0;
    return ERANGE;
  }
  std::memcpy(dst, src, len * sizeof(char16_t));
  dst[len] = 0;
  return 0;
}

int wcscat_s(char16_t* dst, size_t count, const char16_t* src) {
  if (!dst || count == 0) return EINVAL;
  size_t used = 0;
  while (used < count && dst[used]) ++used;
  if (used == count) {
    dst[0] = 0;
    return EINVAL;
  }
  int r = wcscpy_s(dst + used, count - used, src);
  if (r) dst[0] = 0;
  return r;
}

const char16_t* wcschr(const char16_t* s, char16_t c) {
  for (;; ++s) {
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
char16_t* wcschr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcschr(static_cast<const char16_t*>(s), c)); }

const char16_t* wcsrchr(const char16_t* s, char16_t c) {
  const char16_t* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
char16_t* wcsrchr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcsrchr(static_cast<const char16_t*>(s), c)); }

const char16_t* wcsstr(const char16_t* s, const char16_t* sub) {
  std::u16string_view hay(s), needle(sub);
  size_t pos = hay.find(needle);
  return pos == std::u16string_view::npos ? nullptr : s + pos;
}
char16_t* wcsstr(char16_t* s, const char16_t* sub) {
  return const_cast<char16_t*>(wcsstr(static_cast<const char16_t*>(s), sub));
}

char16_t* _wcslwr(char16_t* s) {
  for (char16_t* p = s; p && *p; ++p) *p = win::ToLower(*p);
  return s;
}
char16_t* _wcsupr(char16_t* s) {
  for (char16_t* p = s; p && *p; ++p) *p = win::ToUpper(*p);
  return s;
}
char16_t towlower(char16_t c) { return win::ToLower(c); }
char16_t towupper(char16_t c) { return win::ToUpper(c); }
bool iswspace(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x3000; }
bool iswdigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool iswalpha(char16_t c) {
  return !IsSurrogate(c) && iswalpha_l(static_cast<wint_t>(c), Utf8Locale());
}
bool iswalnum(char16_t c) { return iswdigit(c) || iswalpha(c); }

int32_t _wtoi(const char16_t* s) { return ParseSigned<int32_t>(s, nullptr, 10, INT32_MIN, INT32_MAX); }
int32_t _wtol(const char16_t* s) { return _wtoi(s); }
int64_t _wtoi64(const char16_t* s) { return ParseSigned<int64_t>(s, nullptr, 10, INT64_MIN, INT64_MAX); }
double _wtof(const char16_t* s) { return wcstod(s, nullptr); }
int32_t wcstol(const char16_t* s, char16_t** end, int base) {
  return ParseSigned<int32_t>(s, end, base, INT32_MIN, INT32_MAX);
}
int64_t _wcstoi64(const char16_t* s, char16_t** end, int base) {
  return ParseSigned<int64_t>(s, end, base, INT64_MIN, INT64_MAX);
}

uint32_t wcstoul(const char16_t* s, char16_t** end, int base) {
  std::string a = AsciiPrefix(s);
  const char* p = a.c_str();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  if (*p == '+' || *p == '-') {  // a second sign is not a number
    if (end) *end = const_cast<char16_t*>(s);
    return 0;
  }
  char* e = nullptr;
  errno = 0;
  unsigned long long mag = strtoull(p, &e, base);
  if (e == p) {
    if (end) *end = const_cast<char16_t*>(s);
    return 0;
  }
  if (end) *end = const_cast<char16_t*>(s) + (e - a.c_str());
  if (errno == ERANGE || mag > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  uint32_t v = static_cast<uint32_t>(mag);
  return neg ? static_cast<uint32_t>(0u - v) : v;
}

double wcstod(const char16_t* s, char16_t** end) {
  static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  std::string a = AsciiPrefix(s);
  char* e = nullptr;
  double v = strtod_l(a.c_str(), &e, cLocale);
  if (end) *end = const_cast<char16_t*>(s) + (e - a.c_str());
  return v;
}

char16_t* _itow(int32_t value, char16_t* buf, int radix) {
  // Like the C runtime, only radix 10 shows a sign; other radices show the 32-bit pattern.
  if (radix == 10 && value < 0) return IntToWide(static_cast<unsigned long long>(-static_cast<long long>(value)), true, buf, radix);
  return IntToWide(static_cast<uint32_t>(value), false, buf, radix);
}
char16_t* _ltow(int32_t value, char16_t* buf, int radix) { return _itow(value, buf, radix); }
char16_t* _ultow(uint32_t value, char16_t* buf, int radix) { return IntToWide(value, false, buf, radix); }

int vswprintf_s(char16_t* buf, size_t count, const char16_t* fmt, va_list args) {
  int r;
  FormatIntoBuffer(buf, count, win::VFormat(fmt, args), true, &r);
  return r;
}

int _vsnwprintf(char16_t* buf, size_t count, const char16_t* fmt, va_list args) {
  int r;
  FormatIntoBuffer(buf, count, win::VFormat(fmt, args), false, &r);
  return r;
}

int swprintf_s(char16_t* buf, size_t count, const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = vswprintf_s(buf, count, fmt, ap);
  va_end(ap);
  return r;
}

int _snwprintf(char16_t* buf, size_t count, const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = _vsnwprintf(buf, count, fmt, ap);
  va_end(ap);
  return r;
}

int MultiByteToWideChar(UINT, DWORD, const char* src, int srcLen, char16_t* dst, int dstLen) {
  if (!src || srcLen < -1 || dstLen < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  std::u16string w = win::ToUtf16(std::string_view(src, n));
  if (dstLen == 0) return static_cast<int>(w.size());
  if (static_cast<int>(w.size()) > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, w.data(), w.size() * sizeof(char16_t));
  return static_cast<int>(w.size());
}

int WideCharToMultiByte(UINT, DWORD, const char16_t* src, int srcLen, char* dst, int dstLen, const char*, BOOL* usedDefault) {
  if (!src || srcLen < -1 || dstLen < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (usedDefault) *usedDefault = FALSE;
  size_t n = srcLen == -1 ? wcslen(src) + 1 : static_cast<size_t>(srcLen);
  std::string a = win::ToUtf8(std::u16string_view(src, n));
  if (dstLen == 0) return static_cast<int>(a.size());
  if (static_cast<int>(a.size()) > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, a.data(), a.size());
  return static_cast<int>(a.size());
}

int lstrlenW(const char16_t* s) { return static_cast<int>(wcslen(s)); }
int lstrcmpiW(const char16_t* a, const char16_t* b) { return _wcsicmp(a, b); }
int lstrcmpW(const char16_t* a, const char16_t* b) { return wcscmp(a ? a : u"", b ? b : u""); }
char16_t* lstrcpynW(char16_t* dst, const char16_t* src, int max) {
  if (!dst || max <= 0) return dst;
  int i = 0;
  for (; i < max - 1 && src && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}
