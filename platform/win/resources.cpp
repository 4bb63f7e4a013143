#include "platform/win/resources.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <iterator>
#include <sstream>
#include <string_view>

#include "platform/win/diag.h"
#include "platform/win/errors.h"
#include "platform/win/handle.h"
#include "platform/win/module.h"
#include "platform/win/text.h"

namespace {

constexpr std::string_view kFormatWord = "VORLANEX-RESOURCES";
constexpr std::string_view kFormatLine = "VORLANEX-RESOURCES 1";

// A resource type or name: a number, or a name kept in upper case.
struct ResId {
  bool named = false;
  WORD number = 0;
  std::u16string name;
  bool operator<(const ResId& o) const {
    if (named != o.named) return !named;
    return named ? name < o.name : number < o.number;
  }
};

std::optional<ResId> IdFromPointer(LPCWSTR p) {
  if (IS_INTRESOURCE(p)) {
    auto n = static_cast<WORD>(reinterpret_cast<uintptr_t>(p));
    if (n == 0) return std::nullopt;
    return ResId{false, n, {}};
  }
  std::u16string s = p;
  if (s.size() > 1 && s[0] == u'#') {
    uint32_t n = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] < u'0' || s[i] > u'9' || (n = n * 10 + (s[i] - u'0')) > 0xFFFF) return ResId{true, 0, win::ToUpper(s)};
    }
    if (n == 0) return std::nullopt;
    return ResId{false, static_cast<WORD>(n), {}};
  }
  return ResId{true, 0, win::ToUpper(s)};
}

ResId NumberId(WORD n) { return ResId{false, n, {}}; }

bool ReadBytes(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string Base64Decode(std::string_view text, bool& ok) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  size_t pad = 0;
  ok = true;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') { ++pad; continue; }
    else { ok = false; return {}; }
    if (pad) { ok = false; return {}; }  // data after padding
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Leftover bits must be padding of a whole group.
  if (pad > 2 || bits >= 6 || (pad && (text.size() % 4) != 0)) ok = false;
  return out;
}

}  // namespace

namespace win {

struct ResourceEntry {
  ResId type, name;
  std::vector<uint8_t> bytes;
  const DialogTemplate* dialog = nullptr;
  std::u16string sourcePath;
};

struct ResourceFile::Data {
  std::map<UINT, std::u16string> strings;
  std::vector<std::unique_ptr<DialogTemplate>> dialogs;
  std::vector<ResourceEntry> entries;
  std::map<std::pair<ResId, ResId>, size_t> index;
  std::map<ResId, int> types;
};

}  // namespace win

namespace {

struct Token {
  std::string text;
  bool quoted = false;
};

class Parser {
 public:
  Parser(std::string path, win::ResourceFile::Data& data) : path_(std::move(path)), data_(data) {
    size_t slash = path_.rfind('/');
    folder_ = slash == std::string::npos ? "." : path_.substr(0, slash);
  }

  bool Run(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      ++lineNo_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (lineNo_ == 1) {
        if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line != kFormatLine) return Fail("expected the format line \"" + std::string(kFormatLine) + "\"");
        continue;
      }
      if (!Line(line)) return false;
    }
    if (lineNo_ == 0) return Fail("empty file");
    return EndSection();
  }

  std::string error;

 private:
  enum class Kind { None, Strings, Dialog, Payload };

  bool Fail(const std::string& what) {
    error = what;
    return false;
  }

  bool Tokenize(std::string_view line, std::vector<Token>& out) {
    size_t i = 0;
    while (true) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i == line.size()) return true;
      Token t;
      if (line[i] == '"') {
        t.quoted = true;
        for (++i;; ++i) {
          if (i == line.size()) return Fail("unterminated text");
          char c = line[i];
          if (c == '"') break;
          if (c != '\\') {
            t.text.push_back(c);
            continue;
          }
          if (++i == line.size()) return Fail("unterminated text");
          switch (line[i]) {
            case 'n': t.text.push_back('\n'); break;
            case 't': t.text.push_back('\t'); break;
            case 'r': t.text.push_back('\r'); break;
            case '\\': t.text.push_back('\\'); break;
            case '"': t.text.push_back('"'); break;
            default: return Fail(std::string("unknown escape \\") + line[i]);
          }
        }
        ++i;
        if (i < line.size() && line[i] != ' ' && line[i] != '\t') return Fail("blank expected after closing quote");
      } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') t.text.push_back(line[i++]);
      }
      out.push_back(std::move(t));
    }
  }

  bool Number(const Token& t, int64_t lo, int64_t hi, int64_t& out) {
    std::string_view s = t.text;
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.remove_prefix(1);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      s.remove_prefix(2);
    }
    if (t.quoted || s.empty() || s.size() > 10) return Fail("number expected, found \"" + t.text + "\"");
    int64_t v = 0;
    for (char c : s) {
      int d = (c >= '0' && c <= '9') ? c - '0'
              : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (base == 16 && c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return Fail("number expected, found \"" + t.text + "\"");
      v = v * base + d;
    }
    out = neg ? -v : v;
    if (out < lo || out > hi) return Fail("number out of range: " + t.text);
    return true;
  }

  // A resource id: a number 1..65535, "#n", or a name.
  bool Id(const Token& t, ResId& out) {
    if (t.text.empty()) return Fail("empty name");
    bool digits = !t.quoted && std::all_of(t.text.begin(), t.text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits || (!t.quoted && t.text[0] == '0' && t.text.size() > 1 && (t.text[1] == 'x' || t.text[1] == 'X'))) {
      int64_t n;
      if (!Number(t, 1, 0xFFFF, n)) return false;
      out = NumberId(static_cast<WORD>(n));
      return true;
    }
    auto id = IdFromPointer(win::ToUtf16(t.text).c_str());
    if (!id) return Fail("bad id \"" + t.text + "\"");
    out = *id;
    return true;
  }

  bool Type(const Token& t, ResId& out) {
    static const std::pair<const char*, WORD> kNames[] = {
        {"CURSOR", 1},   {"BITMAP", 2},        {"ICON", 3},          {"MENU", 4},     {"DIALOG", 5},
        {"STRING", 6},   {"FONTDIR", 7},       {"FONT", 8},          {"ACCELERATOR", 9}, {"RCDATA", 10},
        {"MESSAGETABLE", 11}, {"GROUP_CURSOR", 12}, {"GROUP_ICON", 14}, {"VERSION", 16}, {"DLGINCLUDE", 17},
        {"PLUGPLAY", 19}, {"VXD", 20},         {"ANICURSOR", 21},    {"ANIICON", 22}, {"HTML", 23},
        {"MANIFEST", 24},
    };
    bool known = false;
    if (!t.quoted)
      for (const auto& [name, number] : kNames)
        if (win::CompareNoCaseA(t.text, name) == 0) {
          out = NumberId(number);
          known = true;
        }
    if (!known && !Id(t, out)) return false;
    if (!out.named && (out.number == 5 || out.number == 6))
      return Fail("dialogs and strings are written in [dialog] and [strings] sections");
    return true;
  }

  bool Line(const std::string& raw) {
    std::string_view line = raw;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line[0] == '#') return true;
    if (line[0] == '[') {
      if (line.back() != ']') return Fail("section line must end with ']'");
      return EndSection() && BeginSection(line.substr(1, line.size() - 2));
    }
    std::vector<Token> t;
    if (!Tokenize(line, t)) return false;
    switch (kind_) {
      case Kind::None: return Fail("line outside a section");
      case Kind::Strings: return StringLine(t);
      case Kind::Dialog: return DialogLine(t);
      case Kind::Payload: return PayloadLine(t);
    }
    return true;
  }

  bool BeginSection(std::string_view inner) {
    std::vector<Token> t;
    if (!Tokenize(inner, t)) return false;
    if (t.empty() || t[0].quoted) return Fail("section kind expected");
    sectionLine_ = lineNo_;
    const std::string& k = t[0].text;
    auto args = [&](size_t n) { return t.size() == n + 1 ? true : Fail("[" + k + "] takes " + std::to_string(n) + " value(s)"); };
    if (k == "strings") {
      if (!args(0)) return false;
      kind_ = Kind::Strings;
      return true;
    }
    if (k == "dialog") {
      ResId id;
      if (!args(1) || !Id(t[1], id)) return false;
      dialog_ = std::make_unique<win::DialogTemplate>();
      if (id.named) dialog_->name = id.name;
      else dialog_->id = id.number;
      current_ = {NumberId(5), id, {}, nullptr, {}};
      kind_ = Kind::Dialog;
      return true;
    }
    if (k == "icon" || k == "bitmap" || k == "resource") {
      ResId type, id;
      if (k == "resource") {
        if (!args(2) || !Type(t[1], type) || !Id(t[2], id)) return false;
      } else {
        if (!args(1) || !Id(t[1], id)) return false;
        type = NumberId(k == "icon" ? 3 : 2);
      }
      current_ = {type, id, {}, nullptr, {}};
      base64_.clear();
      hasData_ = hasFile_ = false;
      kind_ = Kind::Payload;
      return true;
    }
    return Fail("unknown section [" + k + "]");
  }

  bool StringLine(const std::vector<Token>& t) {
    int64_t id;
    if (t.size() != 2) return Fail("expected: <id> \"<text>\"");
    if (!Number(t[0], 0, 0xFFFF, id)) return false;
    if (!t[1].quoted) return Fail("the text must be in double quotes");
    if (!data_.strings.emplace(static_cast<UINT>(id), win::ToUtf16(t[1].text)).second)
      return Fail("string " + std::to_string(id) + " defined twice");
    return true;
  }

  bool DialogLine(const std::vector<Token>& t) {
    const std::string& k = t[0].text;
    int64_t a, b;
    if (k == "caption") {
      if (t.size() != 2 || !t[1].quoted) return Fail("expected: caption \"<text>\"");
      dialog_->caption = win::ToUtf16(t[1].text);
    } else if (k == "size") {
      if (t.size() != 3) return Fail("expected: size <width> <height>");
      if (!Number(t[1], 0, 0x7FFF, a) || !Number(t[2], 0, 0x7FFF, b)) return false;
      dialog_->cx = static_cast<int32_t>(a);
      dialog_->cy = static_cast<int32_t>(b);
    } else if (k == "style") {
      if (t.size() != 2) return Fail("expected: style <number>");
      if (!Number(t[1], 0, 0xFFFFFFFF, a)) return false;
      dialog_->style = static_cast<DWORD>(a);
    } else if (k == "control") {
      if (t.size() != 8 && t.size() != 9) return Fail("expected: control <id> <class> \"<text>\" <x> <y> <cx> <cy> [<style>]");
      win::DialogControl c;
      int64_t v[4];
      if (!Number(t[1], -1, 0xFFFF, a)) return false;
      c.id = static_cast<int32_t>(a);
      if (t[2].text.empty()) return Fail("control class expected");
      c.className = win::ToUtf16(t[2].text);
      if (!t[3].quoted) return Fail("the control text must be in double quotes");
      c.text = win::ToUtf16(t[3].text);
      for (int i = 0; i < 4; ++i)
        if (!Number(t[4 + i], -0x8000, 0x7FFF, v[i])) return false;
      c.x = static_cast<int32_t>(v[0]);
      c.y = static_cast<int32_t>(v[1]);
      c.cx = static_cast<int32_t>(v[2]);
      c.cy = static_cast<int32_t>(v[3]);
      if (t.size() == 9) {
        if (!Number(t[8], 0, 0xFFFFFFFF, a)) return false;
        c.style = static_cast<DWORD>(a);
      }
      dialog_->controls.push_back(std::move(c));
    } else {
      return Fail("unknown dialog line \"" + k + "\"");
    }
    return true;
  }

  bool PayloadLine(const std::vector<Token>& t) {
    const std::string& k = t[0].text;
    if (k == "data") {
      if (hasFile_) return Fail("a resource has either file or data lines");
      if (!hasData_) dataLine_ = lineNo_;
      hasData_ = true;
      for (size_t i = 1; i < t.size(); ++i) base64_ += t[i].text;
      return true;
    }
    if (k == "file") {
      if (hasFile_ || hasData_) return Fail("a resource has one file line, or data lines");
      if (t.size() != 2) return Fail("expected: file <path>");
      std::string rel = t[1].text;
      std::replace(rel.begin(), rel.end(), '\\', '/');
      if (rel.empty() || rel[0] == '/') return Fail("the path must be relative to the resource file");
      std::string full = folder_ + "/" + rel;
      if (!ReadBytes(full, current_.bytes)) return Fail("cannot read " + full);
      current_.sourcePath = win::ToUtf16(full);
      hasFile_ = true;
      return true;
    }
    return Fail("expected a file or data line");
  }

  bool Add(win::ResourceEntry entry) {
    auto key = std::make_pair(entry.type, entry.name);
    if (!data_.index.emplace(key, data_.entries.size()).second) return Fail("resource defined twice");
    data_.types[entry.type] = 1;
    data_.entries.push_back(std::move(entry));
    return true;
  }

  bool EndSection() {
    Kind kind = kind_;
    kind_ = Kind::None;
    int at = lineNo_;
    lineNo_ = sectionLine_;  // errors below belong to the section's line
    bool ok = true;
    if (kind == Kind::Dialog) {
      current_.dialog = dialog_.get();
      data_.dialogs.push_back(std::move(dialog_));
      ok = Add(std::move(current_));
    } else if (kind == Kind::Payload) {
      if (hasData_) {
        bool valid;
        std::string b = Base64Decode(base64_, valid);
        if (!valid) {
          lineNo_ = dataLine_;
          return Fail("bad base64 data");
        }
        current_.bytes.assign(b.begin(), b.end());
      } else if (!hasFile_) {
        return Fail("resource without file or data");
      }
      ok = Add(std::move(current_));
    }
    if (ok) lineNo_ = at;
    return ok;
  }

 public:
  int lineNo_ = 0;

 private:
  std::string path_, folder_;
  win::ResourceFile::Data& data_;
  Kind kind_ = Kind::None;
  int sectionLine_ = 0, dataLine_ = 0;
  win::ResourceEntry current_;
  std::unique_ptr<win::DialogTemplate> dialog_;
  std::string base64_;
  bool hasData_ = false, hasFile_ = false;
};

// String tables as FindResourceW gives them: blocks of 16 length-prefixed UTF-16 strings.
void AddStringBlocks(win::ResourceFile::Data& data) {
  std::map<UINT, std::vector<uint8_t>> blocks;
  for (const auto& [id, text] : data.strings) blocks.emplace(id / 16 + 1, std::vector<uint8_t>());
  for (auto& [block, bytes] : blocks) {
    for (UINT id = (block - 1) * 16; id < block * 16; ++id) {
      auto it = data.strings.find(id);
      std::u16string s = it == data.strings.end() ? std::u16string() : it->second;
      for (char16_t c : std::u16string(1, static_cast<char16_t>(s.size())) + s) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
      }
    }
    ResId type = NumberId(6), name = NumberId(static_cast<WORD>(block));
    data.index.emplace(std::make_pair(type, name), data.entries.size());
    data.types[type] = 1;
    data.entries.push_back({type, name, std::move(bytes), nullptr, {}});
  }
}

std::u16string NativePath(LPCWSTR path) {
  std::u16string p = path;
  std::replace(p.begin(), p.end(), u'\\', u'/');
  return p;
}

class ImageHolder : public win::KernelObject {
 public:
  explicit ImageHolder(std::shared_ptr<const win::ImageObject> image) : image(std::move(image)) {}
  std::shared_ptr<const win::ImageObject> image;
};

const uint8_t kEmpty[1] = {0};

const win::ResourceEntry* EntryIn(HMODULE module, HRSRC resource, std::shared_ptr<const win::ResourceFile>& file) {
  DWORD error = ERROR_SUCCESS;
  file = win::ResourceFileOf(module, error);
  if (!file || !resource || !file->Owns(resource)) {
    SetLastError(file ? ERROR_INVALID_HANDLE : error);
    return nullptr;
  }
  return reinterpret_cast<const win::ResourceEntry*>(resource);
}

}  // namespace

namespace win {

ResourceFile::~ResourceFile() = default;

bool ResourceFile::HasFormatLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[3 + kFormatWord.size()] = {};
  in.read(head, sizeof head);
  std::string_view s(head, static_cast<size_t>(in.gcount()));
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  return s.substr(0, kFormatWord.size()) == kFormatWord;
}

std::shared_ptr<ResourceFile> ResourceFile::Load(const std::string& path, DWORD& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  std::string text(std::istreambuf_iterator<char>(in), {});
  std::shared_ptr<ResourceFile> file(new ResourceFile());
  file->path_ = ToUtf16(path);
  file->data_ = std::make_unique<Data>();
  Parser parser(path, *file->data_);
  if (!parser.Run(text)) {
    Diagnostic(Format(u"resource file %s, line %d: %s", file->path_.c_str(), parser.lineNo_,
                      ToUtf16(parser.error).c_str()));
    error = ERROR_BAD_FORMAT;
    return nullptr;
  }
  AddStringBlocks(*file->data_);
  error = ERROR_SUCCESS;
  return file;
}

const std::u16string* ResourceFile::FindString(UINT id) const {
  auto it = data_->strings.find(id);
  return it == data_->strings.end() ? nullptr : &it->second;
}

bool ResourceFile::HasStrings() const { return !data_->strings.empty(); }

const ResourceEntry* ResourceFile::Find(LPCWSTR type, LPCWSTR name) const {
  std::optional<ResId> t = type ? IdFromPointer(type) : std::nullopt;
  std::optional<ResId> n = name ? IdFromPointer(name) : std::nullopt;
  if (!t || !data_->types.count(*t)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  auto it = n ? data_->index.find({*t, *n}) : data_->index.end();
  if (it == data_->index.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return &data_->entries[it->second];
}

bool ResourceFile::Owns(const void* entry) const {
  if (data_->entries.empty()) return false;
  auto p = reinterpret_cast<uintptr_t>(entry);
  auto first = reinterpret_cast<uintptr_t>(data_->entries.data());
  if (p < first) return false;
  uintptr_t offset = p - first;
  return offset % sizeof(ResourceEntry) == 0 && offset / sizeof(ResourceEntry) < data_->entries.size();
}

const DialogTemplate* FindDialogTemplate(HMODULE module, LPCWSTR name) {
  DWORD error = ERROR_SUCCESS;
  auto file = ResourceFileOf(module, error);
  if (!file) {
    SetLastError(error);
    return nullptr;
  }
  const ResourceEntry* e = file->Find(RT_DIALOG, name);
  return e ? e->dialog : nullptr;
}

const DialogTemplate* FindDialogTemplate(HMODULE module, UINT id) { return FindDialogTemplate(module, MAKEINTRESOURCEW(id)); }

std::u16string LoadResourceString(HMODULE module, UINT id) {
  const char16_t* text = nullptr;
  int n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
}

std::shared_ptr<const ImageObject> ImageFromHandle(HANDLE image) {
  auto holder = LookupHandleAs<ImageHolder>(image);
  return holder ? holder->image : nullptr;
}

HANDLE MakeImageHandle(std::shared_ptr<const ImageObject> image) {
  return image ? MakeHandle(std::make_shared<ImageHolder>(std::move(image))) : nullptr;
}

BOOL DestroyImage(HANDLE image) {
  if (!LookupHandleAs<ImageHolder>(image)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(image);
}

}  // namespace win

int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int max) {
  if (!buffer || max < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD error = ERROR_SUCCESS;
  auto file = win::ResourceFileOf(module, error);
  const std::u16string* text = nullptr;
  if (!file) SetLastError(error);
  else if (!(text = file->FindString(id)))
    SetLastError(file->HasStrings() ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  if (max == 0) {
    if (!text) return 0;
    const char16_t* p = text->c_str();
    std::memcpy(buffer, &p, sizeof p);  // the caller passed the address of a pointer
    return static_cast<int>(text->size());
  }
  size_t n = text ? std::min<size_t>(text->size(), static_cast<size_t>(max) - 1) : 0;
  if (n) std::memcpy(buffer, text->data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<int>(n);
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) { return FindResourceExW(module, type, name, 0); }

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD /*language: one per file*/) {
  DWORD error = ERROR_SUCCESS;
  auto file = win::ResourceFileOf(module, error);
  if (!file) {
    SetLastError(error);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<win::ResourceEntry*>(file->Find(type, name)));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  std::shared_ptr<const win::ResourceFile> file;
  const win::ResourceEntry* e = EntryIn(module, resource, file);
  if (!e) return nullptr;
  const void* data = e->dialog ? static_cast<const void*>(e->dialog)
                                : (e->bytes.empty() ? static_cast<const void*>(kEmpty) : e->bytes.data());
  return const_cast<void*>(data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  std::shared_ptr<const win::ResourceFile> file;
  const win::ResourceEntry* e = EntryIn(module, resource, file);
  if (!e) return 0;
  return static_cast<DWORD>(e->dialog ? sizeof(win::DialogTemplate) : e->bytes.size());
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

HICON LoadIconW(HINSTANCE module, LPCWSTR name) {
  return reinterpret_cast<HICON>(LoadImageW(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
}

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  LPCWSTR rt = type == IMAGE_BITMAP ? RT_BITMAP : type == IMAGE_ICON ? RT_ICON : type == IMAGE_CURSOR ? RT_CURSOR : nullptr;
  if (!rt || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto image = std::make_shared<win::ImageObject>();
  image->type = type;
  image->cx = (flags & LR_DEFAULTSIZE) ? 0 : cx;
  image->cy = (flags & LR_DEFAULTSIZE) ? 0 : cy;
  if (flags & LR_LOADFROMFILE) {
    if (IS_INTRESOURCE(name)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    image->path = NativePath(name);
    if (!ReadBytes(win::ToUtf8(image->path), image->bytes)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
  } else {
    DWORD error = ERROR_SUCCESS;
    auto file = win::ResourceFileOf(module, error);
    if (!file) {
      SetLastError(error);
      return nullptr;
    }
    const win::ResourceEntry* e = file->Find(rt, name);
    if (!e) return nullptr;
    image->path = e->sourcePath;
    image->bytes = e->bytes;
  }
  return win::MakeHandle(std::make_shared<ImageHolder>(std::move(image)));
}

BOOL DestroyIcon(HICON icon) { return win::DestroyImage(reinterpret_cast<HANDLE>(icon)); }
