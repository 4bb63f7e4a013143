#pragma once
// CRegKey: an owned registry key handle in the ATL manner. It closes its key when destroyed; a
// copy or an assignment takes the handle from the source, which is left closed. Results are the
// registry functions' LSTATUS codes.

#include "platform/win/registry.h"

class CRegKey {
 public:
  CRegKey() = default;
  explicit CRegKey(HKEY key) : m_hKey(key) {}
  CRegKey(CRegKey& key) : m_hKey(key.Detach()) {}
  CRegKey& operator=(CRegKey& key) {
    if (this != &key) {
      Close();
      m_hKey = key.Detach();
    }
    return *this;
  }
  ~CRegKey() { Close(); }

  operator HKEY() const { return m_hKey; }

  LONG Open(HKEY parent, LPCWSTR keyName, REGSAM access = KEY_READ | KEY_WRITE) {
    HKEY key = nullptr;
    LONG r = RegOpenKeyExW(parent, keyName, 0, access, &key);
    if (r == ERROR_SUCCESS) {
      Close();
      m_hKey = key;
    }
    return r;
  }
  LONG Create(HKEY parent, LPCWSTR keyName, LPWSTR keyClass = nullptr, DWORD options = REG_OPTION_NON_VOLATILE,
              REGSAM access = KEY_READ | KEY_WRITE, LPSECURITY_ATTRIBUTES security = nullptr,
              LPDWORD disposition = nullptr) {
    HKEY key = nullptr;
    DWORD made = 0;
    LONG r = RegCreateKeyExW(parent, keyName, 0, keyClass, options, access, security, &key, &made);
    if (disposition) *disposition = made;
    if (r == ERROR_SUCCESS) {
      Close();
      m_hKey = key;
    }
    return r;
  }
  LONG Close() {
    LONG r = ERROR_SUCCESS;
    if (m_hKey) r = RegCloseKey(m_hKey);
    m_hKey = nullptr;
    return r;
  }
  void Attach(HKEY key) {
    Close();
    m_hKey = key;
  }
  HKEY Detach() {
    HKEY key = m_hKey;
    m_hKey = nullptr;
    return key;
  }

  LONG QueryValue(LPCWSTR valueName, DWORD* type, void* data, ULONG* bytes) {
    return RegQueryValueExW(m_hKey, valueName, nullptr, type, static_cast<LPBYTE>(data), bytes);
  }
  // chars: the buffer's size in characters on the way in; the text's with its terminator out.
  LONG QueryStringValue(LPCWSTR valueName, LPWSTR value, ULONG* chars) {
    if (!chars) return ERROR_INVALID_PARAMETER;
    DWORD type = REG_NONE;
    DWORD bytes = *chars * sizeof(WCHAR);
    LONG r = RegQueryValueExW(m_hKey, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes);
    *chars = bytes / sizeof(WCHAR);
    if (r != ERROR_SUCCESS) return r;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
  }
  LONG SetStringValue(LPCWSTR valueName, LPCWSTR value, DWORD type = REG_SZ) {
    if (!value) return ERROR_INVALID_DATA;
    size_t length = 0;
    while (value[length]) ++length;
    return RegSetValueExW(m_hKey, valueName, 0, type, reinterpret_cast<const BYTE*>(value),
                          static_cast<DWORD>((length + 1) * sizeof(WCHAR)));
  }
  LONG QueryDWORDValue(LPCWSTR valueName, DWORD& value) {
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD bytes = sizeof(data);
    LONG r = RegQueryValueExW(m_hKey, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &bytes);
    if (r != ERROR_SUCCESS) return r;
    if (type != REG_DWORD || bytes != sizeof(data)) return ERROR_INVALID_DATA;
    value = data;
    return ERROR_SUCCESS;
  }
  LONG SetDWORDValue(LPCWSTR valueName, DWORD value) {
    return RegSetValueExW(m_hKey, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  }
  // chars: the buffer's size in characters on the way in; the name's length out.
  LONG EnumKey(DWORD index, LPWSTR name, LPDWORD chars, FILETIME* lastWrite = nullptr) {
    return RegEnumKeyExW(m_hKey, index, name, chars, nullptr, nullptr, nullptr, lastWrite);
  }
  LONG DeleteValue(LPCWSTR valueName) { return RegDeleteValueW(m_hKey, valueName); }
  LONG DeleteSubKey(LPCWSTR subKey) { return RegDeleteKeyW(m_hKey, subKey); }
  LONG RecurseDeleteKey(LPCWSTR subKey) { return RegDeleteTreeW(m_hKey, subKey); }

  HKEY m_hKey = nullptr;
};
