#pragma once
// One hive in memory and its text form: the regedit export format, version 5 ("Windows Registry
// Editor Version 5.00", a [ROOT\key\path] section per key, "name"="text", @ for the default value,
// dword:, hex: and hex(<type>): lines). The file is written in UTF-8 rather than UTF-16; files
// with a UTF-16LE byte-order mark are read as well.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace win::reg {

// Orders names as the registry does: by their upper-cased code units.
struct NameLess {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const;
};

struct Value {
  std::u16string name;  // empty for the default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Keys nest at most this many levels below their hive's root, as on Windows. A hive file with a
// deeper key is damaged and creating one is refused, so saving and freeing a tree never goes
// deeper than this.
constexpr size_t kMaxKeyDepth = 512;

class Key {
 public:
  std::map<std::u16string, std::unique_ptr<Key>, NameLess> subkeys;

  // In the order they were created.
  const std::vector<Value>& Values() const { return values_; }
  Value* FindValue(std::u16string_view name);
  // Adds the value, or gives the value of that name its type and data in its place.
  void SetValue(Value v);
  bool RemoveValue(std::u16string_view name);
  void ClearValues();

  Key* FindSubkey(std::u16string_view name);
  // The sub-key of that name, created when missing.
  Key& AddSubkey(std::u16string_view name, bool* created = nullptr);

 private:
  std::vector<Value> values_;
  // Where each name is in values_, so a hive of many values loads and changes in n log n.
  std::map<std::u16string, size_t, NameLess> valueIndex_;
};

// Whether a key or value name survives the text form: no line break and no unpaired surrogate.
bool IsStorableName(std::u16string_view name);

std::string SerializeHive(const Key& root, std::u16string_view rootName);

// Reads a hive file's bytes. False when they are not a hive of rootName; *errorLine is then the
// 1-based line of the first fault (0 for bad encoding) and *reason, when there is one beyond a
// line that does not read, says what is wrong. An empty file is an empty hive.
bool ParseHive(std::string_view bytes, std::u16string_view rootName, Key& root, size_t* errorLine,
               std::u16string* reason = nullptr);

}  // namespace win::reg
