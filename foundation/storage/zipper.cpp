#include "foundation/storage/zipper.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "foundation/config/registry.h"
#include "foundation/storage/file_operations.h"
#include "foundation/storage/temp_file_guard.h"
#include "foundation/streams/memory_stream.h"
#include "foundation/streams/raw_file_stream.h"
#include "platform/mfc/exceptions.h"
#include "platform/win/dirs.h"
#include "platform/win/files.h"
#include "platform/win/handle.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

CKorZiper::TFileCache& CKorZiper::stFileCache = *new CKorZiper::TFileCache;
std::u16string CKorZiper::stWinTempDir;
std::recursive_mutex& CKorZiper::stLock = *new std::recursive_mutex;

namespace {

constexpr UINT kInflateBlock = 0x8000;
constexpr UINT kDeflateBlock = 0x8000;
constexpr uint32_t kUnzipPiece = 0x8000;

char16_t PathChar(char16_t c) { return c == u'/' ? u'\\' : win::ToLower(c); }

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (PathChar(a[i]) != PathChar(b[i])) return false;
  return true;
}

bool NameStartsWith(std::u16string_view name, std::u16string_view prefix) {
  return name.size() >= prefix.size() && NamesEqual(name.substr(0, prefix.size()), prefix);
}

bool IsSep(char16_t c) { return c == u'/' || c == u'\\'; }

// prefix with a trailing separator, or empty.
std::u16string FolderPrefix(const std::u16string& prefix) {
  if (prefix.empty() || IsSep(prefix.back())) return prefix;
  return prefix + u'\\';
}

// A name from an archive that stays inside the folder it is unpacked into: no root, no drive,
// no ".." part, no zero character.
bool StaysInside(std::u16string_view rest) {
  if (rest.empty() || IsSep(rest.front())) return false;
  if (rest.size() >= 2 && rest[1] == u':') return false;
  if (rest.find(u'\0') != std::u16string_view::npos) return false;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSep(rest[end])) ++end;
    if (rest.substr(start, end - start) == u"..") return false;
    start = end + 1;
  }
  return true;
}

// No file at all: reads find nothing there. A file that cannot be read as an archive is an error.
bool Missing(const std::u16string& archive) {
  return GetFileAttributesW(archive.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Runs an operation that must not throw to the caller: anything thrown becomes false.
template <class F>
bool Guarded(F&& operation) {
  try {
    return operation();
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  return false;
}

// The files under folder, walked recursively (linked folders are not entered): their paths
// relative to folder as found, in walk order.
void ListFiles(const std::u16string& folder, const std::u16string& relative, std::vector<std::u16string>& files) {
  const std::u16string here = relative.empty() ? folder : win::JoinPath(folder, relative);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(win::JoinPath(here, u"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::u16string> folders;
  do {
    std::u16string name(found.cFileName);
    if (name == u"." || name == u"..") continue;
    std::u16string path = relative.empty() ? name : relative + u'/' + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) folders.push_back(std::move(path));
    } else {
      files.push_back(std::move(path));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  for (const auto& sub : folders) ListFiles(folder, sub, files);
}

struct InflateState {
  CKorZiper::TZipCommand* command;
  UINT (*transfer)(CKorZiper::TZipCommand&, void*, UINT, bool);
  std::vector<unsigned char> input;
};

}  // namespace

// --- Names -----------------------------------------------------------------------------------------

bool CKorZiper::path_less_W::operator()(const std::u16string& a, const std::u16string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = PathChar(a[i]), y = PathChar(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

void CKorZiper::ContentsFilter::operator()(const std::u16string& name) { m_names.emplace(name, 0u); }

void CKorZiper::RootsFilter::operator()(const std::u16string& name) {
  const size_t sep = name.find_first_of(u"/\\");
  if (sep == std::u16string::npos) return;
  m_names.push_back(m_whole ? name : name.substr(0, sep));
}

// --- Signatures ------------------------------------------------------------------------------------

bool CKorZiper::IsZipSignature(const unsigned char* p) {
  return p && p[0] == 'P' && p[1] == 'K' && p[2] == 1 && p[3] == 2;
}

bool CKorZiper::IsZipSignature(const unsigned char* p, bool& empty) {
  if (!p || p[0] != 'P' || p[1] != 'K') return false;
  if (p[2] == 3 && p[3] == 4) {
    empty = false;
    return true;
  }
  if (p[2] == 5 && p[3] == 6) {
    empty = true;
    return true;
  }
  return false;
}

bool CKorZiper::IsMemZipped(CDataStream* stream) {
  if (!stream) return false;
  unsigned char p[4] = {};
  stream->Seek(0, eSeekBegin);
  const UINT got = stream->Read(p, 4);
  stream->Seek(0, eSeekBegin);
  return got == 4 && IsZipSignature(p);
}

unsigned int CKorZiper::FileIsZip(int& kind, const std::u16string& path) {
  kind = 0;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) kind = 3;
    return error;
  }
  unsigned char p[4] = {};
  DWORD got = 0;
  if (!ReadFile(file, p, 4, &got, nullptr)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return error;
  }
  bool empty = false;
  if (got == 4 && IsZipSignature(p, empty)) kind = empty ? 2 : 1;
  CloseHandle(file);
  return 0;
}

// --- Memory to memory -------------------------------------------------------------------------------

UINT CKorZiper::Mem2MemCallback(TZipCommand& command, void* buffer, UINT count, bool toDestination) {
  try {
    if (!toDestination) return command.source->Read(buffer, count);
    if (count > command.limit - command.delivered) {
      command.failed = true;  // more than the caller takes: nothing of it is written
      return 0;
    }
    command.destination->Write(buffer, count);
    command.delivered += count;
    return count;
  } catch (eSaveStatus_ status) {
    command.statusRaised = true;
    command.status = status;
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  command.failed = true;
  return 0;
}

int CKorZiper::DoZip(TZipCommand& command) {
  if (!command.source || !command.destination) return -1;
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
  std::vector<unsigned char> in(kDeflateBlock), out(kDeflateBlock);
  int result = 0;
  int flush = Z_NO_FLUSH;
  // The source is read until it gives nothing more, so a short read never ends the data early.
  while (flush != Z_FINISH && result == 0) {
    const UINT got = Mem2MemCallback(command, in.data(), kDeflateBlock, false);
    if (command.failed) {
      result = -1;
      break;
    }
    flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = in.data();
    z.avail_in = got;
    do {
      z.next_out = out.data();
      z.avail_out = kDeflateBlock;
      if (deflate(&z, flush) == Z_STREAM_ERROR) {
        result = -1;
        break;
      }
      const UINT have = kDeflateBlock - z.avail_out;
      if (have > 0 && (Mem2MemCallback(command, out.data(), have, true), command.failed)) {
        result = -1;
        break;
      }
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return result;
}

int CKorZiper::DoUnzip(TZipCommand& command) {
  if (!command.source || !command.destination) return -1;
  std::vector<unsigned char> window(0x8000);
  z_stream z{};
  if (inflateBackInit(&z, 15, window.data()) != Z_OK) return -1;
  InflateState state{&command, &Mem2MemCallback, std::vector<unsigned char>(kInflateBlock)};
  auto in = [](void* self, z_const unsigned char** buffer) -> unsigned {
    auto* s = static_cast<InflateState*>(self);
    *buffer = s->input.data();
    return s->transfer(*s->command, s->input.data(), kInflateBlock, false);
  };
  auto out = [](void* self, unsigned char* buffer, unsigned length) -> int {
    auto* s = static_cast<InflateState*>(self);
    s->transfer(*s->command, buffer, length, true);
    return s->command->failed ? 1 : 0;
  };
  const int r = inflateBack(&z, in, &state, out, &state);
  inflateBackEnd(&z);
  return r == Z_STREAM_END && !command.failed ? 0 : -1;
}

bool CKorZiper::ZipMem2Mem(CDataStream* source, CDataStream* destination) {
  if (!source || !destination) return false;
  TZipCommand command;
  command.source = source;
  command.destination = destination;
  try {
    source->Seek(0, eSeekBegin);
  } catch (CException* e) {
    e->Delete();
    return false;
  }
  if (DoZip(command) != 0) {
    if (command.statusRaised) throw command.status;
    return false;
  }
  try {
    destination->Seek(0, eSeekBegin);
  } catch (CException* e) {
    e->Delete();
    return false;
  }
  return true;
}

bool CKorZiper::UnzipMem2Mem(CDataStream* destination, CDataStream* source, uint64_t limit) {
  if (!destination || !source) return false;
  return Guarded([&] {
    destination->Seek(0, eSeekBegin);
    // The layout of the old memory-zipped form is not known here; such streams are refused.
    if (IsMemZipped(source)) return false;
    source->Seek(0, eSeekBegin);
    TZipCommand command;
    command.source = source;
    command.destination = destination;
    command.limit = limit;
    return DoUnzip(command) == 0;
  });
}

bool CKorZiper::UnzipMem2Mem64(CDataStream* destination, CDataStream* source, bool rewindSource, uint64_t limit) {
  if (!destination || !source) return false;
  return Guarded([&] {
    if (rewindSource) source->Seek(0, eSeekBegin);
    TZipCommand command;
    command.source = source;
    command.destination = destination;
    command.limit = limit;
    const bool ended = DoUnzip(command) == 0;
    destination->Seek(0, eSeekBegin);
    return ended;
  });
}

// --- Archive handles ---------------------------------------------------------------------------------

const std::u16string& CKorZiper::WinTempDir() {
  if (stWinTempDir.empty()) {
    std::u16string dir(CKorRegistry::GetWorkDir().GetString());
    if (dir.empty()) dir = win::WorkDir();
    stWinTempDir = dir;
  }
  return stWinTempDir;
}

HANDLE CKorZiper::TempArchive(std::u16string& path, CKorTempFileGuard& guard) {
  const std::u16string& dir = WinTempDir();
  if (dir.empty()) return INVALID_HANDLE_VALUE;
  KorFileOperations::VerifyDir(dir.c_str(), true);
  // Leftovers of updates killed half-way; an update in progress holds its file locked.
  CKorTempFileGuard::RemoveLeftovers(dir, u"RaDud_");
  // A new file of a fresh name, made by the system so no other file can be taken over.
  if (!guard.Create(dir, u"RaDud_")) return INVALID_HANDLE_VALUE;
  path = guard.Path();
  // Written front to back: its data goes to the disk while the rest is written.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) DeleteFileW(path.c_str());
  return file;
}

HZIP CKorZiper::AltOpenZip(const std::u16string& archive) {
  auto cached = stFileCache.find(archive);
  if (cached != stFileCache.end()) return cached->second;
  HZIP handle = OpenZip(archive);
  // A missing archive is not remembered, so one made later is found.
  if (handle && KorFileOperations::IsCheckpointDumpDir(archive.c_str()) && KorFileOperations::IsVorlanexProcess())
    stFileCache.emplace(archive, handle);
  return handle;
}

void CKorZiper::AltCloseZip(const std::u16string& archive, HZIP handle) {
  if (!handle) return;
  auto cached = stFileCache.find(archive);
  if (cached != stFileCache.end() && cached->second == handle) return;
  if (IsZipHandleU(handle))
    CloseZipU(handle);
  else
    CloseZipZ(handle);
}

void CKorZiper::DeleteCacheZipFile(const std::u16string& archive) {
  auto cached = stFileCache.find(archive);
  if (cached == stFileCache.end()) return;
  HZIP handle = cached->second;
  stFileCache.erase(cached);
  if (IsZipHandleU(handle))
    CloseZipU(handle);
  else if (handle)
    CloseZipZ(handle);
}

void CKorZiper::ReLockZipFile(const std::u16string& archive) {
  if (!KorFileOperations::IsCheckpointDumpDir(archive.c_str()) || !KorFileOperations::IsVorlanexProcess()) return;
  if (stFileCache.count(archive)) return;
  // Held open so that nobody deletes or replaces the archive while the application keeps it.
  if (HZIP handle = OpenZip(archive, true)) stFileCache.emplace(archive, handle);
}

void CKorZiper::ReleaseZip(const std::u16string& archive) {
  std::lock_guard<std::recursive_mutex> hold(stLock);
  DeleteCacheZipFile(archive);
}

// --- Updates -------------------------------------------------------------------------------------------

bool CKorZiper::Update(const std::u16string& archive, const TReplaced& replaced, const TAdd& add) {
  KorFileOperations::VerifyDir(archive.c_str(), false);
  HZIP old = OpenZip(archive);
  if (!old) {
    // A file that is there but cannot be read as an archive is never overwritten.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(archive.c_str(), GetFileExInfoStandard, &data) &&
        ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.nFileSizeLow || data.nFileSizeHigh))
      return false;
  }
  return Update(archive, old, replaced, add);
}

bool CKorZiper::Update(const std::u16string& archive, HZIP old, const TReplaced& replaced, const TAdd& add) {
  DeleteCacheZipFile(archive);
  std::u16string temporary;
  CKorTempFileGuard guard;
  HANDLE file = TempArchive(temporary, guard);
  if (file == INVALID_HANDLE_VALUE) {
    if (old) CloseZipU(old);
    ReLockZipFile(archive);
    return false;
  }
  // The entries that stay are carried over first, as they are stored (each checked against its
  // checksum); the new ones are added after them.
  std::vector<int> kept;
  if (old) {
    TZipItem entry;
    for (int i = 0; GetZipItem(old, i, entry) == eZipOk; ++i)
      if (!replaced(entry)) kept.push_back(i);
  }
  bool result = kept.empty() || ZipCopyItems(old, kept, file) == eZipOk;
  HZIP created = !result ? nullptr : kept.empty() ? CreateZip(file) : AppendZip(file);
  result = created != nullptr;
  if (result) result = Guarded([&] { return add(created); });
  if (created && CloseZipZ(created) != eZipOk) result = false;
  // The old archive is let go before the new one is flushed: while it is open, another process
  // cannot put its own update in its place.
  if (old) CloseZipU(old);
  // The new archive is on the disk before it takes the old one's place.
  if (result && !FlushFileBuffers(file)) result = false;
  CloseHandle(file);

  // The old archive is replaced only by a complete new one; a failed replacement leaves both.
  if (result)
    result = KorFileOperations::ReplaceFileW(temporary.c_str(), archive.c_str(), nullptr);
  else
    DeleteFileW(temporary.c_str());
  ReLockZipFile(archive);
  return result;
}

bool CKorZiper::AltZipMem2File(CDataStream* stream, const std::u16string& name, const std::u16string& archive) {
  const ULONG position = stream->GetPosition(), length = stream->GetLength();
  const uint64_t count = position < length ? length - position : 0;
  auto replaced = [&name](const TZipItem& entry) { return NamesEqual(entry.name, name); };
  auto add = [&](HZIP created) {
    auto read = [stream](void* buffer, uint32_t n) {
      try {
        return stream->Read(buffer, n) == n;
      } catch (CException* e) {
        e->Delete();
        return false;
      }
    };
    return ZipAddReader(created, name, count, read, eZipStore) == eZipOk;
  };
  return Update(archive, replaced, add);
}

bool CKorZiper::AltZipFile2File(const std::u16string& source, const std::u16string& name,
                                const std::u16string& archive, int level) {
  auto replaced = [&name](const TZipItem& entry) { return NamesEqual(entry.name, name); };
  auto add = [&](HZIP created) {
    return ZipAddFile(created, name, source, level != 0 ? eZipChoose : eZipStore) == eZipOk;
  };
  return Update(archive, replaced, add);
}

bool CKorZiper::AltZipFile2File(const TNameRoster& roster, const std::u16string& archive, int level) {
  std::set<std::u16string, path_less_W> names;
  for (const auto& pair : roster) names.insert(pair.second);
  auto replaced = [&names](const TZipItem& entry) { return names.count(entry.name) != 0; };
  auto add = [&](HZIP created) {
    bool all = true;
    for (const auto& [source, name] : roster)
      if (ZipAddFile(created, name, source, level != 0 ? eZipChoose : eZipStore) != eZipOk) all = false;
    return all;
  };
  return Update(archive, replaced, add);
}

bool CKorZiper::AltZipFolder(const std::u16string& folder, const std::u16string& prefix,
                             const std::u16string& archive) {
  if (!PathIsDirectoryW(folder.c_str())) return false;
  std::vector<std::u16string> files;
  ListFiles(folder, u"", files);
  // Entry names: prefix\relative path, lower case.
  std::vector<std::pair<std::u16string, std::u16string>> entries;  // source path, entry name
  std::set<std::u16string, path_less_W> names;
  for (const auto& relative : files) {
    std::u16string lower = win::ToLower(relative);
    std::replace(lower.begin(), lower.end(), u'/', u'\\');
    std::u16string name = prefix.empty() ? lower : win::JoinPath(prefix, lower);
    names.insert(name);
    entries.emplace_back(win::JoinPath(folder, relative), std::move(name));
  }
  auto replaced = [&names](const TZipItem& entry) { return names.count(entry.name) != 0; };
  auto add = [&](HZIP created) {
    bool all = true;
    for (const auto& [source, name] : entries)
      if (ZipAddFile(created, name, source, eZipStore) != eZipOk) all = false;
    return all;
  };
  return Update(archive, replaced, add);
}

bool CKorZiper::AltZipDeleteFolder(const std::u16string& folder, const std::u16string& archive) {
  const std::u16string prefix = FolderPrefix(folder);
  auto replaced = [&prefix](const TZipItem& entry) { return NameStartsWith(entry.name, prefix); };
  return Update(archive, replaced, [](HZIP) { return true; });
}

bool CKorZiper::AltZipDeleteFiles(const std::vector<std::u16string>& names, const std::u16string& archive) {
  HZIP old = OpenZip(archive);
  if (!old) return Missing(archive);
  const bool any = std::any_of(names.begin(), names.end(),
                               [old](const std::u16string& name) { return FindZipItem(old, name) >= 0; });
  if (!any) {
    CloseZipU(old);
    return true;
  }
  const std::set<std::u16string, path_less_W> gone(names.begin(), names.end());
  auto replaced = [&gone](const TZipItem& entry) { return gone.count(entry.name) != 0; };
  return Update(archive, old, replaced, [](HZIP) { return true; });
}

// --- Reading -------------------------------------------------------------------------------------------

bool CKorZiper::UnzipItemInternal(HZIP archive, const TZipItem& entry, CDataStream* stream) {
  std::vector<unsigned char> buffer(kUnzipPiece);
  for (uint64_t remaining = entry.size; remaining > 0;) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(remaining, kUnzipPiece));
    uint32_t got = 0;
    const eZipResult r = UnzipItemPiece(archive, entry.index, buffer.data(), piece, got);
    if (r != eZipOk && r != eZipMore) return false;
    if (got > 0) stream->Write(buffer.data(), got);
    if (got < piece) return false;
    remaining -= got;
  }
  return true;
}

namespace {

// Closes a handle from AltOpenZip when the scope ends, whatever happens in it.
template <class Close>
struct CloseOnExit {
  Close close;
  ~CloseOnExit() { close(); }
};
template <class Close>
CloseOnExit(Close) -> CloseOnExit<Close>;

}  // namespace

bool CKorZiper::AltUnzipFile2Mem(CDataStream* stream, const std::u16string& name, const std::u16string& archive,
                                 uint64_t limit) {
  HZIP handle = AltOpenZip(archive);
  if (!handle) return Missing(archive);
  CloseOnExit closing{[&] { AltCloseZip(archive, handle); }};
  TZipItem entry;
  if (FindZipItem(handle, name, &entry) < 0) return true;
  if (entry.size > limit) return false;
  const bool whole = UnzipItemInternal(handle, entry, stream);
  stream->Seek(0, eSeekBegin);
  return whole;
}

bool CKorZiper::AltUnzipFile2File(const std::u16string& destination, const std::u16string& name,
                                  const std::u16string& archive) {
  HZIP handle = AltOpenZip(archive);
  if (!handle) return false;
  CloseOnExit closing{[&] { AltCloseZip(archive, handle); }};
  const int index = FindZipItem(handle, name);
  return index >= 0 && UnzipItemToFile(handle, index, destination) == eZipOk;
}

bool CKorZiper::AltUnzipFile2File(const TNameRoster& roster, const std::u16string& archive) {
  HZIP handle = AltOpenZip(archive);
  if (!handle) return false;
  CloseOnExit closing{[&] { AltCloseZip(archive, handle); }};
  bool all = true;
  for (const auto& [name, destination] : roster) {
    const int index = FindZipItem(handle, name);
    if (index < 0 || UnzipItemToFile(handle, index, destination) != eZipOk) all = false;
  }
  return all;
}

bool CKorZiper::AltUnzipFolder(const std::u16string& destination, const std::u16string& prefix,
                               const std::u16string& archive, bool recursive) {
  HZIP handle = AltOpenZip(archive);
  if (!handle) return Missing(archive);
  CloseOnExit closing{[&] { AltCloseZip(archive, handle); }};
  const std::u16string p = FolderPrefix(prefix);
  std::vector<std::pair<int, std::u16string>> selected;  // index, name after the prefix
  TZipItem entry;
  for (int i = 0; GetZipItem(handle, i, entry) == eZipOk; ++i)
    if (entry.name.size() > p.size() && NameStartsWith(entry.name, p)) selected.emplace_back(i, entry.name.substr(p.size()));
  if (!recursive) return true;
  // One name that would land outside the destination refuses the whole archive.
  for (const auto& item : selected)
    if (!StaysInside(item.second)) return false;
  bool all = true;
  for (const auto& [index, rest] : selected)
    if (UnzipItemToFile(handle, index, win::JoinPath(destination, rest)) != eZipOk) all = false;
  return all;
}

bool CKorZiper::AltUnzipItemExists(bool& exists, const std::u16string& name, const std::u16string& archive) {
  exists = false;
  HZIP handle = AltOpenZip(archive);
  if (!handle) return false;
  CloseOnExit closing{[&] { AltCloseZip(archive, handle); }};
  exists = FindZipItem(handle, name) >= 0;
  return exists;
}

bool CKorZiper::AltUnzipEnumerate(std::map<std::u16string, unsigned int>& names, const std::u16string& prefix,
                                  const std::u16string& archive) {
  HZIP handle = AltOpenZip(archive);
  if (!handle) return Missing(archive);
  CloseOnExit closing{[&] { AltCloseZip(archive, handle); }};
  const std::u16string p = FolderPrefix(prefix);
  for (const TZipItem& entry : ListZipItems(handle, p)) {
    std::u16string rest = entry.name.substr(p.size());
    if (rest.empty() || rest.find_first_of(u":/\\") != std::u16string::npos) continue;
    names.emplace(std::move(rest), static_cast<unsigned int>(entry.size));
  }
  return true;
}

bool CKorZiper::AltUnzipRawStream(CDataStream** result, const std::u16string& name, const std::u16string& archive) {
  HZIP handle = AltOpenZip(archive);
  if (!handle) return false;
  CloseOnExit closing{[&] { AltCloseZip(archive, handle); }};
  TZipItem entry;
  const int index = FindZipItem(handle, name, &entry);
  if (index < 0) return false;
  HANDLE file = nullptr;
  uint64_t offset = 0, size = 0;
  if (GetRawZipItem(handle, index, file, offset, size) != eZipOk) return false;
  if (file) {
    // A window of size 0 would reach to the end of the archive file.
    if (size == 0) {
      CloseHandle(file);
      *result = new CDataMemStream(0x10000, false);
      return true;
    }
    if (offset + size > 0xFFFFFFFFull) {
      CloseHandle(file);
      return false;
    }
    auto stream = std::make_unique<CRawFileStream>(file, static_cast<ULONG>(offset), static_cast<ULONG>(size), true);
    stream->Seek(0, eSeekBegin);
    *result = stream.release();
    return true;
  }
  if (entry.size > kUnzipMemLimit) return false;
  auto stream = std::make_unique<CDataMemStream>(0x10000, false);
  if (!UnzipItemInternal(handle, entry, stream.get())) return false;
  stream->Seek(0, eSeekBegin);
  *result = stream.release();
  return true;
}

// --- Public archive operations ---------------------------------------------------------------------------

bool CKorZiper::ZipMem2File(CDataStream* stream, const std::u16string& name, const std::u16string& archive, int,
                            bool) {
  if (!stream || name.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltZipMem2File(stream, name, archive); });
}

bool CKorZiper::ZipFile2File(const std::u16string& source, const std::u16string& name, const std::u16string& archive,
                             int level, bool) {
  if (source.empty() || name.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltZipFile2File(source, name, archive, level); });
}

bool CKorZiper::ZipFile2File(const TNameRoster& roster, const std::u16string& archive, int level, bool) {
  if (roster.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltZipFile2File(roster, archive, level); });
}

bool CKorZiper::ZipFolder(const std::u16string& folder, const std::u16string& prefix, const std::u16string& archive,
                          int, bool, bool) {
  if (folder.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltZipFolder(folder, prefix, archive); });
}

bool CKorZiper::ZipDeleteFiles(const std::vector<std::u16string>& names, const std::u16string& archive) {
  if (names.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltZipDeleteFiles(names, archive); });
}

bool CKorZiper::ZipDeleteFolder(const std::u16string& folder, const std::u16string& archive) {
  if (folder.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltZipDeleteFolder(folder, archive); });
}

bool CKorZiper::UnzipFile2Mem(CDataStream* stream, const std::u16string& name, const std::u16string& archive,
                              uint64_t limit) {
  if (!stream || name.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltUnzipFile2Mem(stream, name, archive, limit); });
}

bool CKorZiper::UnzipFile2File(const std::u16string& destination, const std::u16string& name,
                               const std::u16string& archive) {
  if (destination.empty() || name.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltUnzipFile2File(destination, name, archive); });
}

bool CKorZiper::UnzipFile2File(const TNameRoster& roster, const std::u16string& archive) {
  if (roster.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltUnzipFile2File(roster, archive); });
}

bool CKorZiper::UnzipFolder(const std::u16string& destination, const std::u16string& prefix,
                            const std::u16string& archive, bool recursive) {
  if (destination.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltUnzipFolder(destination, prefix, archive, recursive); });
}

bool CKorZiper::UnzipItemExists(bool& exists, const std::u16string& name, const std::u16string& archive) {
  exists = false;
  if (name.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltUnzipItemExists(exists, name, archive); });
}

bool CKorZiper::UnzipEnumerate(std::map<std::u16string, unsigned int>& names, const std::u16string& prefix,
                               const std::u16string& archive) {
  if (archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltUnzipEnumerate(names, prefix, archive); });
}

bool CKorZiper::UnzipRawStream(CDataStream** result, const std::u16string& name, const std::u16string& archive) {
  if (!result) return false;
  *result = nullptr;
  if (name.empty() || archive.empty()) return false;
  std::lock_guard<std::recursive_mutex> hold(stLock);
  return Guarded([&] { return AltUnzipRawStream(result, name, archive); });
}

// --- Name helpers of the memory engine -----------------------------------------------------------------

int CKorZiper::CopyName(char* out, const char16_t* name, unsigned int size) {
  if (!out || !name || size == 0) return 0;
  const std::string text = win::ToUtf8(name);
  if (text.size() + 1 > size) return 0;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size() + 1);
}

char* CKorZiper::FormatName(char* out, const char16_t* name, unsigned int size) {
  if (!out || size == 0) return out;
  out[0] = 0;
  if (size < 3) return out;
  int written = CopyName(out + 1, name, size - 2);
  const size_t length = written > 0 ? static_cast<size_t>(written - 1) : 0;
  out[0] = Quote;
  out[1 + length] = Quote;
  out[2 + length] = 0;
  return out;
}

int CKorZiper::CalcBufLen(const std::vector<std::u16string>& names) {
  int length = 1;
  for (const auto& name : names) length += static_cast<int>(name.size()) + 3;
  return length;
}

char* CKorZiper::FormatBuffer(char* out, const std::vector<std::u16string>& names, unsigned int size) {
  if (!out || size == 0) return out;
  size_t used = 0;
  for (const auto& name : names) {
    const std::string quoted = std::string(1, Quote) + win::ToUtf8(name) + Quote + ' ';
    if (used + quoted.size() > size) break;
    std::memcpy(out + used, quoted.data(), quoted.size());
    used += quoted.size();
  }
  out[used > 0 ? used - 1 : 0] = 0;
  return out;
}
