#pragma once
// Wide text is UTF-16 (char16_t); "ANSI" text is UTF-8. This header gives the C runtime's wide
// string functions for char16_t (as overloads with their usual names), the two code-page
// conversions and a printf-style formatter with the Microsoft conversion rules (%s is wide text
// in a wide format, %S and %hs are narrow).

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace win {

std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);

// Simple one-to-one case mapping of a UTF-16 code unit (surrogates are returned unchanged).
char16_t ToLower(char16_t c);
char16_t ToUpper(char16_t c);
std::u16string ToLower(std::u16string_view s);
std::u16string ToUpper(std::u16string_view s);

// Compares as _wcsicmp does: both sides mapped to lower case, then by code unit.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
int CompareNoCaseA(std::string_view a, std::string_view b);

std::u16string Format(const char16_t* fmt, ...);
std::u16string VFormat(const char16_t* fmt, va_list args);
std::string FormatA(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatA(const char* fmt, va_list args);

// Trims white space (space, tab, CR, LF, VT, FF) from both ends.
std::u16string Trim(std::u16string_view s);

}  // namespace win

size_t wcslen(const char16_t* s);
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, size_t n);
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n);
char16_t* wcscpy(char16_t* dst, const char16_t* src);
char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n);
char16_t* wcscat(char16_t* dst, const char16_t* src);
// Copies at most count-1 units and always terminates; 0 on success, an errno value otherwise.
int wcscpy_s(char16_t* dst, size_t count, const char16_t* src);
int wcsncpy_s(char16_t* dst, size_t count, const char16_t* src, size_t n);
int wcscat_s(char16_t* dst, size_t count, const char16_t* src);
const char16_t* wcschr(const char16_t* s, char16_t c);
char16_t* wcschr(char16_t* s, char16_t c);
const char16_t* wcsrchr(const char16_t* s, char16_t c);
char16_t* wcsrchr(char16_t* s, char16_t c);
const char16_t* wcsstr(const char16_t* s, const char16_t* sub);
char16_t* wcsstr(char16_t* s, const char16_t* sub);
char16_t* _wcslwr(char16_t* s);
char16_t* _wcsupr(char16_t* s);
char16_t towlower(char16_t c);
char16_t towupper(char16_t c);
bool iswspace(char16_t c);
bool iswdigit(char16_t c);
bool iswalpha(char16_t c);
bool iswalnum(char16_t c);

// Number parsing with the C runtime's rules: leading white space, an optional sign, as many
// digits as follow; '.' is the decimal point. Out-of-range integers saturate.
int32_t _wtoi(const char16_t* s);
int32_t _wtol(const char16_t* s);
int64_t _wtoi64(const char16_t* s);
double _wtof(const char16_t* s);
int32_t wcstol(const char16_t* s, char16_t** end, int base);
uint32_t wcstoul(const char16_t* s, char16_t** end, int base);
int64_t _wcstoi64(const char16_t* s, char16_t** end, int base);
double wcstod(const char16_t* s, char16_t** end);
char16_t* _itow(int32_t value, char16_t* buf, int radix);
char16_t* _ltow(int32_t value, char16_t* buf, int radix);
char16_t* _ultow(uint32_t value, char16_t* buf, int radix);

// Formatted output. The result is always terminated; a result that does not fit gives -1
// (and, for swprintf_s, an empty buffer).
int swprintf_s(char16_t* buf, size_t count, const char16_t* fmt, ...);
int _snwprintf(char16_t* buf, size_t count, const char16_t* fmt, ...);
int vswprintf_s(char16_t* buf, size_t count, const char16_t* fmt, va_list args);
int _vsnwprintf(char16_t* buf, size_t count, const char16_t* fmt, va_list args);

// Code-page conversions; every code page is treated as UTF-8.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, char16_t* dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefault);

int lstrlenW(const char16_t* s);
int lstrcmpiW(const char16_t* a, const char16_t* b);
int lstrcmpW(const char16_t* a, const char16_t* b);
char16_t* lstrcpynW(char16_t* dst, const char16_t* src, int max);
