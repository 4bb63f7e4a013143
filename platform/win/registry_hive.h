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

struct Key {
  std::vector<Value> values;  // in the order they were created
  std::map<std::u16string, std::unique_ptr<Key>, NameLess> subkeys;

  Value* FindValue(std::u16string_view name);
  Key* FindSubkey(std::u16string_view name);
  // The sub-key of that name, created when missing.
  Key& AddSubkey(std::u16string_view name, bool* created = nullptr);
};

// Whether a key or value name survives the text form: no line break and no unpaired surrogate.
bool IsStorableName(std::u16string_view name);

std::string SerializeHive(const Key& root, std::u16string_view rootName);

// Reads a hive file's bytes. False when they are not a hive of rootName; *errorLine is then the
// 1-based line of the first fault (0 for bad encoding). An empty file is an empty hive.
bool ParseHive(std::string_view bytes, std::u16string_view rootName, Key& root, size_t* errorLine);

}  // namespace win::reg
