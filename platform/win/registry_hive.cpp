#include "platform/win/registry_hive.h"

#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace win::reg {

namespace {

constexpr std::u16string_view kHeader = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kNewLine = u"\r\n";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimBlanks(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Parses 1 to maxDigits hex digits making up all of s.
bool ParseHexNumber(std::u16string_view s, size_t maxDigits, uint32_t& out) {
  if (s.empty() || s.size() > maxDigits) return false;
  out = 0;
  for (char16_t c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    out = (out << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

void AppendHexByte(std::u16string& out, BYTE b) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  out += kDigits[b >> 4];
  out += kDigits[b & 0xF];
}

void AppendEscaped(std::u16string& out, std::u16string_view s) {
  for (char16_t c : s) {
    if (c == u'\\' || c == u'"') out += u'\\';
    out += c;
  }
}

// Reads a quoted text starting at s[pos] == '"'. Returns the position after the closing quote,
// or npos when the quote is not closed. Only \\ and \" are escapes; any other backslash is kept.
size_t ParseQuoted(std::u16string_view s, size_t pos, std::u16string& out) {
  out.clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == u'"') return i + 1;
    if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"')) c = s[++i];
    out += c;
  }
  return std::u16string_view::npos;
}

std::vector<char16_t> Units(const std::vector<BYTE>& data) {
  std::vector<char16_t> units(data.size() / 2);
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return units;
}

bool HasUnpairedSurrogate(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return true;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

// A REG_SZ value is written as "text" when its bytes are exactly that text and one terminator;
// anything else goes out as hex(1): so it reads back byte for byte.
bool AsPlainText(const std::vector<BYTE>& data, std::u16string& text) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  std::vector<char16_t> units = Units(data);
  if (units.back() != 0) return false;
  text.assign(units.begin(), units.end() - 1);
  if (text.find(u'\0') != std::u16string::npos) return false;
  return IsStorableName(text);
}

void WriteValue(std::u16string& out, const Value& v) {
  size_t lineStart = out.size();
  if (v.name.empty()) {
    out += u'@';
  } else {
    out += u'"';
    AppendEscaped(out, v.name);
    out += u'"';
  }
  out += u'=';
  std::u16string text;
  if (v.type == REG_SZ && AsPlainText(v.data, text)) {
    out += u'"';
    AppendEscaped(out, text);
    out += u'"';
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    out += u"dword:";
    for (int i = 3; i >= 0; --i) AppendHexByte(out, v.data[static_cast<size_t>(i)]);
  } else {
    if (v.type == REG_BINARY) {
      out += u"hex:";
    } else {
      out += u"hex(";
      char16_t digits[12];
      _ultow(v.type, digits, 16);
      out += digits;
      out += u"):";
    }
    // Lines stay within 80 columns; continuation lines are indented by two blanks.
    size_t column = out.size() - lineStart;
    for (size_t i = 0; i < v.data.size(); ++i) {
      AppendHexByte(out, v.data[i]);
      column += 2;
      if (i + 1 < v.data.size()) {
        out += u',';
        ++column;
        if (column + 3 > 79) {
          out += u"\\\r\n  ";
          column = 2;
        }
      }
    }
  }
  out += kNewLine;
}

void WriteKey(std::u16string& out, const Key& key, std::u16string& path, bool isRoot) {
  if (!isRoot || !key.Values().empty()) {
    out += kNewLine;
    out += u'[';
    out += path;
    out += u']';
    out += kNewLine;
    for (const Value& v : key.Values()) WriteValue(out, v);
  }
  for (const auto& [name, sub] : key.subkeys) {
    size_t keep = path.size();
    path += u'\\';
    path += name;
    WriteKey(out, *sub, path, false);
    path.resize(keep);
  }
}

bool ParseHexBytes(std::u16string_view s, std::vector<BYTE>& out) {
  out.clear();
  s = TrimBlanks(s);
  if (s.empty()) return true;
  while (true) {
    size_t comma = s.find(u',');
    std::u16string_view item = TrimBlanks(s.substr(0, comma));
    if (comma == std::u16string_view::npos && item.empty()) return true;  // trailing comma
    uint32_t b;
    if (!ParseHexNumber(item, 2, b)) return false;
    out.push_back(static_cast<BYTE>(b));
    if (comma == std::u16string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

bool DecodeText(std::string_view bytes, std::u16string& text) {
  if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF && static_cast<BYTE>(bytes[1]) == 0xFE) {
    if (bytes.size() % 2 != 0) return false;
    text.clear();
    for (size_t i = 2; i < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<BYTE>(bytes[i]) | (static_cast<BYTE>(bytes[i + 1]) << 8));
    return true;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  text = ToUtf16(bytes);
  // Bytes that are not UTF-8 would change on the next write; such a file is not ours to rewrite.
  return ToUtf8(text) == bytes;
}

}  // namespace

bool NameLess::operator()(std::u16string_view a, std::u16string_view b) const {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t ca = ToUpper(a[i]);
    char16_t cb = ToUpper(b[i]);
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

Value* Key::FindValue(std::u16string_view name) {
  auto it = valueIndex_.find(name);
  return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

void Key::SetValue(Value v) {
  if (Value* existing = FindValue(v.name)) {
    existing->type = v.type;
    existing->data = std::move(v.data);
    return;
  }
  valueIndex_.emplace(v.name, values_.size());
  values_.push_back(std::move(v));
}

bool Key::RemoveValue(std::u16string_view name) {
  auto it = valueIndex_.find(name);
  if (it == valueIndex_.end()) return false;
  const size_t at = it->second;
  valueIndex_.erase(it);
  values_.erase(values_.begin() + static_cast<ptrdiff_t>(at));
  for (auto& entry : valueIndex_)
    if (entry.second > at) --entry.second;
  return true;
}

void Key::ClearValues() {
  values_.clear();
  valueIndex_.clear();
}

Key* Key::FindSubkey(std::u16string_view name) {
  auto it = subkeys.find(name);
  return it == subkeys.end() ? nullptr : it->second.get();
}

Key& Key::AddSubkey(std::u16string_view name, bool* created) {
  auto it = subkeys.find(name);
  if (created) *created = it == subkeys.end();
  if (it == subkeys.end()) it = subkeys.emplace(std::u16string(name), std::make_unique<Key>()).first;
  return *it->second;
}

bool IsStorableName(std::u16string_view name) {
  return name.find_first_of(u"\r\n") == std::u16string_view::npos && !HasUnpairedSurrogate(name);
}

std::string SerializeHive(const Key& root, std::u16string_view rootName) {
  std::u16string out(kHeader);
  out += kNewLine;
  std::u16string path(rootName);
  WriteKey(out, root, path, true);
  out += kNewLine;
  return ToUtf8(out);
}

bool ParseHive(std::string_view bytes, std::u16string_view rootName, Key& root, size_t* errorLine,
               std::u16string* reason) {
  size_t lineNo = 0;
  if (reason) reason->clear();
  auto fail = [&]() {
    if (errorLine) *errorLine = lineNo;
    return false;
  };
  root = Key();
  std::u16string text;
  if (!DecodeText(bytes, text)) return fail();

  std::vector<std::u16string_view> lines;
  std::u16string_view rest(text);
  while (!rest.empty()) {
    size_t nl = rest.find(u'\n');
    std::u16string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    lines.push_back(line);
    rest.remove_prefix(nl == std::u16string_view::npos ? rest.size() : nl + 1);
  }

  size_t i = 0;
  while (i < lines.size() && TrimBlanks(lines[i]).empty()) ++i;
  if (i == lines.size()) return true;
  lineNo = i + 1;
  if (TrimBlanks(lines[i]) != kHeader) return fail();

  Key* current = nullptr;
  for (++i; i < lines.size(); ++i) {
    lineNo = i + 1;
    std::u16string_view line = TrimBlanks(lines[i]);
    if (line.empty() || line.front() == u';') continue;

    if (line.front() == u'[') {
      if (line.back() != u']' || line.size() < 2) return fail();
      std::u16string_view path = line.substr(1, line.size() - 2);
      size_t slash = path.find(u'\\');
      if (!EqualsNoCase(path.substr(0, slash), rootName)) return fail();
      current = &root;
      for (size_t depth = 0; slash != std::u16string_view::npos; ++depth) {
        if (depth == kMaxKeyDepth) {
          if (reason) *reason = Format(u"keys nest deeper than %u levels", static_cast<unsigned>(kMaxKeyDepth));
          return fail();
        }
        path.remove_prefix(slash + 1);
        slash = path.find(u'\\');
        std::u16string_view name = path.substr(0, slash);
        if (name.empty() || HasUnpairedSurrogate(name)) return fail();
        current = &current->AddSubkey(name);
      }
      continue;
    }

    if (!current) return fail();
    Value v;
    size_t pos;
    if (line.front() == u'@') {
      pos = 1;
    } else if (line.front() == u'"') {
      pos = ParseQuoted(line, 0, v.name);
      // A name with an unpaired surrogate (UTF-16 files) would be written as U+FFFD: it would
      // change, and two names could become one.
      if (pos == std::u16string_view::npos || HasUnpairedSurrogate(v.name)) return fail();
    } else {
      return fail();
    }
    if (pos >= line.size() || line[pos] != u'=') return fail();
    std::u16string_view data = line.substr(pos + 1);

    if (data.starts_with(u'"')) {
      std::u16string s;
      size_t end = ParseQuoted(data, 0, s);
      if (end != data.size()) return fail();
      v.type = REG_SZ;
      for (char16_t c : s) {
        v.data.push_back(static_cast<BYTE>(c & 0xFF));
        v.data.push_back(static_cast<BYTE>(c >> 8));
      }
      v.data.push_back(0);
      v.data.push_back(0);
    } else if (data.starts_with(u"dword:")) {
      uint32_t d;
      if (!ParseHexNumber(data.substr(6), 8, d)) return fail();
      v.type = REG_DWORD;
      for (int k = 0; k < 4; ++k) v.data.push_back(static_cast<BYTE>(d >> (8 * k)));
    } else if (data.starts_with(u"hex")) {
      size_t colon = data.find(u':');
      if (colon == std::u16string_view::npos) return fail();
      std::u16string_view kind = data.substr(3, colon - 3);
      if (kind.empty()) {
        v.type = REG_BINARY;
      } else {
        if (kind.size() < 3 || kind.front() != u'(' || kind.back() != u')') return fail();
        if (!ParseHexNumber(kind.substr(1, kind.size() - 2), 8, v.type)) return fail();
      }
      // A trailing backslash continues the list on the next line.
      std::u16string bytesText(data.substr(colon + 1));
      while (!bytesText.empty() && bytesText.back() == u'\\') {
        bytesText.pop_back();
        if (++i >= lines.size()) return fail();
        bytesText += TrimBlanks(lines[i]);
      }
      if (!ParseHexBytes(bytesText, v.data)) return fail();
    } else {
      return fail();
    }
    current->SetValue(std::move(v));
  }
  return true;
}

}  // namespace win::reg
