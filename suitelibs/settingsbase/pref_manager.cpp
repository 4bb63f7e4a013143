#include "suitelibs/settingsbase/pref_manager.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/streams/data_stream.h"
#include "platform/mfc/exceptions.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {

CKorPrefManager* g_manager = nullptr;

std::vector<std::u16string> SplitCategories(const char16_t* categories) {
  std::vector<std::u16string> out;
  std::u16string_view rest = categories ? categories : u"";
  while (!rest.empty()) {
    size_t semi = rest.find(u';');
    std::u16string part = win::Trim(rest.substr(0, semi));
    if (!part.empty()) out.push_back(std::move(part));
    rest = semi == std::u16string_view::npos ? std::u16string_view() : rest.substr(semi + 1);
  }
  return out;
}

bool ReadFileBytes(const char16_t* file, std::string& bytes) {
  if (!file || !*file) return false;
  std::ifstream in(win::NativePath(file), std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return !in.bad();
}

bool ReadStreamBytes(CDataStream* stream, std::string& bytes) {
  try {
    stream->Seek(0, eSeekBegin);
    char buffer[4096];
    while (UINT got = stream->Read(buffer, sizeof buffer)) bytes.append(buffer, got);
    return true;
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  return false;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

CKorPreference::CKorPreference(std::u16string group, std::u16string name, std::u16string value)
    : m_group(std::move(group)), m_name(std::move(name)), m_value(std::move(value)) {}

bool CKorPreference::GetValue(int* value, int index) const {
  if (!value || index != -1) return false;
  size_t i = 0;
  bool negative = false;
  if (i < m_value.size() && (m_value[i] == u'-' || m_value[i] == u'+')) negative = m_value[i++] == u'-';
  if (i == m_value.size()) return false;
  int64_t v = 0;
  for (; i < m_value.size(); ++i) {
    if (m_value[i] < u'0' || m_value[i] > u'9') return false;
    v = v * 10 + (m_value[i] - u'0');
    if (v > INT64_C(2147483648)) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  *value = static_cast<int>(v);
  return true;
}

bool CKorPreference::SetValue(int value, int index) {
  if (index != -1) return false;
  m_value = win::ToUtf16(std::to_string(value));
  return true;
}

CKorPrefManager::CKorPrefManager(const char16_t* defaultFile) {
  SDocument& app = m_docs[0];
  app.file = defaultFile ? defaultFile : u"";
  std::string bytes;
  if (ReadFileBytes(app.file.c_str(), bytes)) app.prefs = Parse(bytes, u"");
  g_manager = this;
}

CKorPrefManager::~CKorPrefManager() {
  if (g_manager == this) g_manager = nullptr;
}

CKorPrefManager* CKorPrefManager::GetPreferenceManager() { return g_manager; }

int CKorPrefManager::Load(const char16_t* file, const char16_t* categories) {
  std::string bytes;
  if (!ReadFileBytes(file, bytes)) return -1;
  return AddDocument(bytes, file, categories);
}

int CKorPrefManager::Load(CDataStream* stream, const char16_t* file, const char16_t* categories) {
  std::string bytes;
  if (!stream || !ReadStreamBytes(stream, bytes)) return -1;
  return AddDocument(bytes, file, categories);
}

int CKorPrefManager::AddDocument(const std::string& bytes, const char16_t* file, const char16_t* categories) {
  SDocument doc;
  doc.file = file ? file : u"";
  doc.prefs = Parse(bytes, categories);
  if (doc.prefs.empty()) return -1;
  int id = m_nextId++;
  m_docs[id] = std::move(doc);
  return id;
}

std::vector<std::unique_ptr<CKorPreference>> CKorPrefManager::Parse(const std::string& bytes,
                                                                    const char16_t* categories) {
  std::vector<std::u16string> wanted = SplitCategories(categories);
  auto isWanted = [&](const std::u16string& group) {
    if (wanted.empty()) return true;
    for (const auto& w : wanted)
      if (win::EqualsNoCase(w, group)) return true;
    return false;
  };

  std::vector<std::unique_ptr<CKorPreference>> prefs;
  std::u16string group;
  std::istringstream lines(bytes);
  std::string raw;
  while (std::getline(lines, raw)) {
    std::u16string line = win::Trim(win::ToUtf16(raw));  // also drops the CR of CR LF
    if (line.empty() || line[0] == u';') continue;
    if (line.front() == u'[' && line.back() == u']') {
      group = win::Trim(std::u16string_view(line).substr(1, line.size() - 2));
      continue;
    }
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos || !isWanted(group)) continue;
    std::u16string key = win::Trim(std::u16string_view(line).substr(0, eq));
    std::u16string value = win::Trim(std::u16string_view(line).substr(eq + 1));
    if (key.empty()) continue;
    CKorPreference* same = nullptr;
    for (auto& p : prefs)
      if (win::EqualsNoCase(p->m_group, group) && win::EqualsNoCase(p->m_name, key)) same = p.get();
    if (same)
      same->m_value = std::move(value);
    else
      prefs.push_back(std::make_unique<CKorPreference>(group, std::move(key), std::move(value)));
  }
  return prefs;
}

std::string CKorPrefManager::Serialize(const SDocument& doc) {
  std::string out;
  std::vector<std::u16string> groups;
  for (const auto& p : doc.prefs) {
    bool seen = false;
    for (const auto& g : groups) seen = seen || win::EqualsNoCase(g, p->m_group);
    if (!seen) groups.push_back(p->m_group);
  }
  for (const auto& g : groups) {
    out += "[" + win::ToUtf8(g) + "]\n";
    for (const auto& p : doc.prefs)
      if (win::EqualsNoCase(g, p->m_group)) out += win::ToUtf8(p->m_name) + "=" + win::ToUtf8(p->m_value) + "\n";
  }
  return out;
}

bool CKorPrefManager::Save(int id, const char16_t* file) {
  auto it = m_docs.find(id);
  if (it == m_docs.end() || !file || !*file) return false;
  return WriteFileAtomically(win::NativePath(file), Serialize(it->second));
}

bool CKorPrefManager::Save(int id, CDataStream* stream) {
  auto it = m_docs.find(id);
  if (it == m_docs.end() || !stream) return false;
  std::string bytes = Serialize(it->second);
  try {
    stream->Write(bytes.data(), static_cast<UINT>(bytes.size()));
    return true;
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  return false;
}

std::u16string CKorPrefManager::GetFile(int id) const {
  auto it = m_docs.find(id);
  return it == m_docs.end() ? std::u16string() : it->second.file;
}

CKorPreference* CKorPrefManager::GetPreference(int id, const char16_t* group, const char16_t* key) {
  auto it = m_docs.find(id);
  if (it == m_docs.end() || !group || !key) return nullptr;
  for (auto& p : it->second.prefs)
    if (win::EqualsNoCase(p->m_group, group) && win::EqualsNoCase(p->m_name, key)) return p.get();
  return nullptr;
}

void CKorPrefManager::DeleteDoc(int id) {
  if (id != 0) m_docs.erase(id);
}
