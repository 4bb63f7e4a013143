#include "vault/client/table/mru_list.h"

#include <algorithm>
#include <string>

#include "platform/com/atl_reg_key.h"
#include "platform/win/text.h"
#include "vault/client/table/string_translator.h"

namespace {

constexpr const char16_t* kValueName = u"MRUList";
constexpr size_t kMaxItems = 10;
// The longest value read, in characters with the terminator; a longer one is not read at all.
constexpr DWORD kMaxValueChars = 2620;
constexpr REGSAM kCreateAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

std::u16string KeyPath(const CStringW& name) {
  std::u16string base = name.Str();
  const size_t dot = base.rfind(u'.');
  if (dot != std::u16string::npos) base.erase(dot);
  return u"Software\\Vorlanex\\Vorlanex V\\9.0\\Layout\\" + base + u".MRU";
}

LONG OpenOrCreate(CRegKey& key, const std::u16string& path, REGSAM access) {
  if (key.Open(HKEY_CURRENT_USER, path.c_str(), access) == ERROR_SUCCESS) return ERROR_SUCCESS;
  return key.Create(HKEY_CURRENT_USER, path.c_str(), nullptr, REG_OPTION_NON_VOLATILE, kCreateAccess);
}

// The value as text; false unless it is a string value ending in its terminator that fits.
bool ReadValue(CRegKey& key, std::u16string& value) {
  std::u16string buffer(kMaxValueChars, u'\0');
  DWORD type = REG_NONE;
  DWORD bytes = kMaxValueChars * sizeof(char16_t);
  if (RegQueryValueExW(key, kValueName, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &bytes) !=
      ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  if (bytes == 0 || bytes % sizeof(char16_t) || buffer[bytes / sizeof(char16_t) - 1] != u'\0') return false;
  value.assign(buffer.c_str());
  return true;
}

// Quoted strings were written with their quotes doubled.
class QuotedItemActor : public CSimpleStringTranslator::Actor {
 public:
  explicit QuotedItemActor(std::vector<CStringW>* list) : mList(list) {}
  void OnToken(const char16_t* first, int length) override {
    std::u16string item;
    for (int i = 0; i < length; ++i) {
      item += first[i];
      if (first[i] == u'"' && i + 1 < length && first[i + 1] == u'"') ++i;
    }
    mList->emplace_back(std::move(item));
  }

 private:
  std::vector<CStringW>* mList;
};

void ParseValue(const std::u16string& value, std::vector<CStringW>& list) {
  CSimpleStringTranslator translator(u";", u'"', u'"');
  Str2StrVecParcer::StrVecActor<std::vector<CStringW>> words(&list);
  QuotedItemActor strings(&list);
  CSimpleStringTranslator::Actor runs;
  translator.Translate(value.c_str(), words, strings, runs);
}

void WriteValue(CRegKey& key, const std::vector<CStringW>& list) {
  std::u16string value;
  const size_t count = std::min(list.size(), kMaxItems);
  for (size_t i = 0; i < count; ++i) {
    if (i) value += u';';
    const std::u16string& item = list[i].Str();
    if (item.find_first_of(u";\"") == std::u16string::npos) {
      value += item;
      continue;
    }
    value += u'"';
    for (char16_t c : item) {
      value += c;
      if (c == u'"') value += c;
    }
    value += u'"';
  }
  key.SetStringValue(kValueName, value.c_str());
}

}  // namespace

namespace KorPosMru {

void GetMRUList(const CStringW& name, std::vector<CStringW>& list) {
  CRegKey key;
  if (key.Open(HKEY_CURRENT_USER, KeyPath(name).c_str(), KEY_READ) != ERROR_SUCCESS) return;
  std::u16string value;
  if (ReadValue(key, value)) ParseValue(value, list);
}

void SetMRUList(const CStringW& name, const std::vector<CStringW>& list) {
  CRegKey key;
  if (OpenOrCreate(key, KeyPath(name), KEY_WRITE) != ERROR_SUCCESS) return;
  WriteValue(key, list);
}

void UpdateMRUList(const CStringW& name, const CStringW& item, std::vector<CStringW>& list) {
  list.clear();
  CRegKey key;
  if (OpenOrCreate(key, KeyPath(name), KEY_ALL_ACCESS) != ERROR_SUCCESS) {
    list.push_back(item);
    return;
  }
  std::u16string value;
  if (ReadValue(key, value)) ParseValue(value, list);
  const auto found = std::find_if(list.begin(), list.end(),
                                  [&](const CStringW& stored) { return win::EqualsNoCase(stored.Str(), item.Str()); });
  if (found == list.begin() && found != list.end()) return;
  if (found != list.end()) list.erase(found);
  list.insert(list.begin(), item);
  WriteValue(key, list);
}

}  // namespace KorPosMru
