#include "foundation/storage/zip_archive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>

#include "foundation/storage/crc32.h"
#include "platform/win/clock.h"
#include "platform/win/files.h"
#include "platform/win/handle.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

namespace {

constexpr uint32_t kReaderMagic = 0x55504B5A;  // "ZKPU"
constexpr uint32_t kWriterMagic = 0x5A504B5A;  // "ZKPZ"
constexpr size_t kReadCache = 0x10000;
constexpr uint32_t kCopyChunk = 0x10000;
// Writes are gathered up to this size before they go to the file, and entries carried over from
// another archive are copied in pieces of this size.
constexpr size_t kWriteBehind = 0x100000;
constexpr uint32_t kCarryPiece = 0x100000;
constexpr uLong kVersionMadeBy = 20;  // MS-DOS host, zip 2.0
constexpr uLong kUtf8NameFlag = 0x800;

// --- File access for minizip: explicit offsets on a Windows handle ---------------------------------

// Reads and writes always name their offset, so a duplicate of the handle (which shares the file
// pointer) may be used elsewhere at the same time.
struct IoFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool ownsHandle = false;
  uint64_t pos = 0;
  uint64_t size = 0;  // file size when reading, end of what was written when writing
  bool failed = false;
  std::vector<uint8_t> cache;
  uint64_t cacheStart = 0;
  size_t cacheLen = 0;
  // Written bytes not yet passed to the file, for the file from pendingAt on.
  std::vector<uint8_t> pending;
  uint64_t pendingAt = 0;
};

DWORD TransferAt(IoFile* f, uint64_t at, void* readInto, const void* writeFrom, DWORD count) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(at);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  DWORD done = 0;
  BOOL ok = readInto ? ReadFile(f->handle, readInto, count, &done, &where)
                     : WriteFile(f->handle, writeFrom, count, &done, &where);
  if (!ok) f->failed = true;
  return done;
}

// Writes count bytes at offset at; false (and the file marked failed) when they did not all go.
bool WriteAt(IoFile* f, uint64_t at, const uint8_t* from, uint64_t count) {
  while (count > 0) {
    const DWORD n = static_cast<DWORD>(std::min<uint64_t>(count, 0x40000000));
    const DWORD wrote = TransferAt(f, at, nullptr, from, n);
    if (wrote < n) {
      f->failed = true;
      return false;
    }
    at += n;
    from += n;
    count -= n;
  }
  return true;
}

// Passes the gathered writes to the file; false when the file has failed.
bool FlushPending(IoFile* f) {
  if (!f->pending.empty()) {
    WriteAt(f, f->pendingAt, f->pending.data(), f->pending.size());
    f->pending.clear();
  }
  return !f->failed;
}

voidpf ZCALLBACK IoOpen(voidpf, const void* file, int) { return const_cast<void*>(file); }

uLong ZCALLBACK IoRead(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* f = static_cast<IoFile*>(stream);
  FlushPending(f);
  auto* out = static_cast<uint8_t*>(buffer);
  uLong done = 0;
  while (done < size) {
    if (f->pos >= f->cacheStart && f->pos < f->cacheStart + f->cacheLen) {
      size_t from = static_cast<size_t>(f->pos - f->cacheStart);
      size_t n = std::min<size_t>(f->cacheLen - from, size - done);
      std::memcpy(out + done, f->cache.data() + from, n);
      f->pos += n;
      done += n;
      continue;
    }
    uLong left = size - done;
    if (left >= kReadCache) {
      DWORD got = TransferAt(f, f->pos, out + done, nullptr, static_cast<DWORD>(std::min<uLong>(left, 0x40000000)));
      f->pos += got;
      done += got;
      if (got == 0) break;
      continue;
    }
    // Many small reads of headers: fill the cache.
    f->cache.resize(kReadCache);
    f->cacheStart = f->pos;
    f->cacheLen = TransferAt(f, f->pos, f->cache.data(), nullptr, kReadCache);
    if (f->cacheLen == 0) break;
  }
  return done;
}

// Small writes are gathered (headers, and the 64 KiB pieces minizip writes an entry in) and go to
// the file in large pieces; a write back into what is gathered (minizip completing an entry's
// header) lands there. Large writes go straight to the file. A failure shows in failed once the
// gathered bytes are passed on (FlushPending).
uLong ZCALLBACK IoWrite(voidpf, voidpf stream, const void* buffer, uLong size) {
  auto* f = static_cast<IoFile*>(stream);
  const auto* from = static_cast<const uint8_t*>(buffer);
  f->cacheLen = 0;
  const uint64_t pendingEnd = f->pendingAt + f->pending.size();
  const bool joins = !f->pending.empty() && f->pos >= f->pendingAt && f->pos <= pendingEnd;
  if (!joins || f->pos + size - f->pendingAt > kWriteBehind) FlushPending(f);
  if (size >= kWriteBehind / 2) {
    if (!FlushPending(f) || !WriteAt(f, f->pos, from, size)) return 0;
  } else {
    if (f->pending.empty()) {
      f->pending.reserve(kWriteBehind);
      f->pendingAt = f->pos;
    }
    const size_t at = static_cast<size_t>(f->pos - f->pendingAt);
    if (f->pending.size() < at + size) f->pending.resize(at + size);
    std::memcpy(f->pending.data() + at, from, size);
  }
  f->pos += size;
  f->size = std::max(f->size, f->pos);
  return size;
}

ZPOS64_T ZCALLBACK IoTell(voidpf, voidpf stream) { return static_cast<IoFile*>(stream)->pos; }

long ZCALLBACK IoSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<IoFile*>(stream);
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: f->pos = offset; return 0;
    case ZLIB_FILEFUNC_SEEK_CUR: f->pos += offset; return 0;
    case ZLIB_FILEFUNC_SEEK_END: f->pos = f->size + offset; return 0;
    default: return -1;
  }
}

int ZCALLBACK IoClose(voidpf, voidpf stream) {
  auto* f = static_cast<IoFile*>(stream);
  if (f->handle != INVALID_HANDLE_VALUE) FlushPending(f);
  if (f->ownsHandle && f->handle != INVALID_HANDLE_VALUE) CloseHandle(f->handle);
  f->handle = INVALID_HANDLE_VALUE;
  return 0;
}

int ZCALLBACK IoError(voidpf, voidpf stream) { return static_cast<IoFile*>(stream)->failed ? 1 : 0; }

zlib_filefunc64_def IoFunctions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = IoOpen;
  functions.zread_file = IoRead;
  functions.zwrite_file = IoWrite;
  functions.ztell64_file = IoTell;
  functions.zseek64_file = IoSeek;
  functions.zclose_file = IoClose;
  functions.zerror_file = IoError;
  return functions;
}

// --- Names ------------------------------------------------------------------------------------------

char16_t FoldName(char16_t c) { return c == u'\\' ? u'/' : win::ToLower(c); }

std::u16string Folded(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = FoldName(c);
  return out;
}

std::string StoredName(std::u16string_view name) {
  std::u16string slashed(name);
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  return win::ToUtf8(slashed);
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Data that deflate would not make smaller.
bool IsCompressedKind(std::u16string_view name) {
  static const char16_t* const kKinds[] = {u".zip", u".gz", u".tgz", u".bz2", u".xz",  u".7z",  u".rar",
                                           u".jpg", u".jpeg", u".png", u".gif", u".mp3", u".mp4", u".z"};
  std::u16string_view extension = win::PathExtension(name);
  for (const char16_t* kind : kKinds)
    if (win::EqualsNoCase(extension, kind)) return true;
  return false;
}

tm_zip DosTime(time_t when) {
  struct tm local {};
  localtime_r(&when, &local);
  tm_zip out{};
  out.tm_sec = local.tm_sec;
  out.tm_min = local.tm_min;
  out.tm_hour = local.tm_hour;
  out.tm_mday = local.tm_mday;
  out.tm_mon = local.tm_mon;
  out.tm_year = std::max(local.tm_year + 1900, 1980);
  return out;
}

// Makes every missing folder of path (path itself included).
bool MakeFolders(const std::u16string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && !win::IsPathSeparator(path[i])) continue;
    std::u16string part = path.substr(0, i);
    if (win::IsPathSeparator(part.back())) continue;
    if (GetFileAttributesW(part.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return true;
}

// Little-endian fields of the archive's records.
void Put16(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put32(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

struct TZipArchive {
  struct Entry {
    TZipItem item;
    std::u16string folded;
    unz64_file_pos where{};
    uLong flag = 0;
    uLong dosDate = 0;
  };

  uint32_t magic = 0;
  IoFile io;
  unzFile reader = nullptr;
  zipFile writer = nullptr;
  std::vector<Entry> entries;
  // The entry being read in pieces. A stored entry is read straight from the file at dataAt, its
  // checksum kept here; others go through minizip.
  int openIndex = -1;
  uint64_t remaining = 0;
  bool direct = false;
  uint64_t dataAt = 0;
  uLong crc = 0;

  ~TZipArchive() {
    magic = 0;
    IoClose(nullptr, &io);
  }

  void EndPiecewise() {
    if (openIndex >= 0 && !direct) unzCloseCurrentFile(reader);
    openIndex = -1;
    remaining = 0;
    direct = false;
  }
};

namespace {

TZipArchive* Reader(HZIP zip) { return zip && zip->magic == kReaderMagic ? zip : nullptr; }
TZipArchive* Writer(HZIP zip) { return zip && zip->magic == kWriterMagic ? zip : nullptr; }

bool ReadDirectory(TZipArchive& archive) {
  std::vector<char> name(0x10000);
  int r = unzGoToFirstFile(archive.reader);
  while (r == UNZ_OK) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(archive.reader, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                nullptr, 0) != UNZ_OK)
      return false;
    TZipArchive::Entry entry;
    if (unzGetFilePos64(archive.reader, &entry.where) != UNZ_OK) return false;
    entry.item.index = static_cast<int>(archive.entries.size());
    entry.item.name = win::ToUtf16(std::string_view(name.data(), std::min<size_t>(info.size_filename, name.size())));
    entry.item.size = info.uncompressed_size;
    entry.item.compressedSize = info.compressed_size;
    entry.item.method = static_cast<int>(info.compression_method);
    entry.item.crc = static_cast<uint32_t>(info.crc);
    entry.folded = Folded(entry.item.name);
    entry.flag = info.flag;
    entry.dosDate = info.dosDate;
    archive.entries.push_back(std::move(entry));
    r = unzGoToNextFile(archive.reader);
  }
  return r == UNZ_END_OF_LIST_OF_FILE;
}

// Where the bytes of a stored entry begin in the file (after its local header, which is checked).
eZipResult StoredDataAt(TZipArchive* archive, const TZipArchive::Entry& entry, uint64_t& start) {
  if ((entry.flag & 1) || entry.item.compressedSize != entry.item.size) return eZipCorrupt;
  archive->EndPiecewise();
  if (unzGoToFilePos64(archive->reader, &entry.where) != UNZ_OK) return eZipCorrupt;
  int r = unzOpenCurrentFile(archive->reader);
  if (r != UNZ_OK) return r == UNZ_ERRNO ? eZipRead : eZipCorrupt;
  start = unzGetCurrentFileZStreamPos64(archive->reader);
  unzCloseCurrentFile(archive->reader);
  if (start > archive->io.size || entry.item.size > archive->io.size - start) return eZipCorrupt;
  return eZipOk;
}

eZipResult AddEntry(TZipArchive* archive, std::u16string_view name, uint64_t length, const TZipReader& read,
                    eZipMethod method, time_t when) {
  const std::string stored = StoredName(name);
  if (stored.empty() || stored.size() > 0xFFFF) return eZipArgs;
  zip_fileinfo info{};
  info.tmz_date = DosTime(when);
  const bool deflate = method == eZipChoose && length > 0 && !IsCompressedKind(name);
  if (zipOpenNewFileInZip4_64(archive->writer, stored.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              deflate ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8,
                              Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeBy, IsAscii(stored) ? 0 : kUtf8NameFlag,
                              length >= 0xFFFFFFFFu ? 1 : 0) != ZIP_OK)
    return eZipWrite;

  eZipResult result = eZipOk;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(length, kCopyChunk)));
  for (uint64_t left = length; left > 0;) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, kCopyChunk));
    bool delivered = false;
    try {
      delivered = read(buffer.data(), n);
    } catch (...) {
      delivered = false;
    }
    if (!delivered) {
      result = eZipRead;
      break;
    }
    if (zipWriteInFileInZip(archive->writer, buffer.data(), n) != ZIP_OK) {
      result = eZipWrite;
      break;
    }
    left -= n;
  }
  if (zipCloseFileInZip(archive->writer) != ZIP_OK && result == eZipOk) result = eZipWrite;
  if (!FlushPending(&archive->io) && result == eZipOk) result = eZipWrite;
  return result;
}

}  // namespace

// --- Reading -------------------------------------------------------------------------------------------

HZIP OpenZip(const std::u16string& path, bool keepInPlace) {
  if (path.empty()) return nullptr;
  // Nobody may write into the archive while it is read. Unless it is to be kept in place, it may be
  // replaced by a whole new one (an update elsewhere renames its new archive into place): the
  // reader keeps the archive it opened, and the replacing update does not fail because someone
  // is reading.
  const DWORD share = keepInPlace ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_DELETE;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  auto archive = std::make_unique<TZipArchive>();
  archive->io.handle = file;
  archive->io.ownsHandle = true;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return nullptr;
  archive->io.size = static_cast<uint64_t>(size.QuadPart);
  zlib_filefunc64_def functions = IoFunctions();
  archive->reader = unzOpen2_64(&archive->io, &functions);
  if (!archive->reader) return nullptr;
  if (!ReadDirectory(*archive)) {
    unzClose(archive->reader);
    return nullptr;
  }
  archive->magic = kReaderMagic;
  return archive.release();
}

bool IsZipHandleU(HZIP zip) { return Reader(zip) != nullptr; }

bool IsZipHandleZ(HZIP zip) { return Writer(zip) != nullptr; }

eZipResult CloseZipU(HZIP zip) {
  TZipArchive* archive = Reader(zip);
  if (!archive) return eZipArgs;
  archive->EndPiecewise();
  unzClose(archive->reader);
  delete archive;
  return eZipOk;
}

eZipResult GetZipItem(HZIP zip, int index, TZipItem& item) {
  TZipArchive* archive = Reader(zip);
  if (!archive) return eZipArgs;
  if (index < 0 || static_cast<size_t>(index) >= archive->entries.size()) return eZipNotFound;
  item = archive->entries[static_cast<size_t>(index)].item;
  return eZipOk;
}

int FindZipItem(HZIP zip, std::u16string_view name, TZipItem* item) {
  TZipArchive* archive = Reader(zip);
  if (!archive) return -1;
  const std::u16string wanted = Folded(name);
  for (const auto& entry : archive->entries) {
    if (entry.folded != wanted) continue;
    if (item) *item = entry.item;
    return entry.item.index;
  }
  return -1;
}

std::vector<TZipItem> ListZipItems(HZIP zip, std::u16string_view prefix) {
  std::vector<TZipItem> found;
  TZipArchive* archive = Reader(zip);
  if (!archive) return found;
  const std::u16string wanted = Folded(prefix);
  for (const auto& entry : archive->entries)
    if (entry.folded.compare(0, wanted.size(), wanted) == 0) found.push_back(entry.item);
  return found;
}

eZipResult UnzipItemPiece(HZIP zip, int index, void* buffer, uint32_t size, uint32_t& got) {
  got = 0;
  TZipArchive* archive = Reader(zip);
  if (!archive || (!buffer && size > 0)) return eZipArgs;
  if (index < 0 || static_cast<size_t>(index) >= archive->entries.size()) return eZipNotFound;
  const TZipArchive::Entry& entry = archive->entries[static_cast<size_t>(index)];
  if (archive->openIndex != index) {
    archive->EndPiecewise();
    if (entry.flag & 1) return eZipCorrupt;  // encrypted
    if (entry.item.method == 0) {
      uint64_t start = 0;
      if (eZipResult r = StoredDataAt(archive, entry, start)) return r;
      archive->direct = true;
      archive->dataAt = start;
      archive->crc = crc32(0, nullptr, 0);
    } else {
      if (unzGoToFilePos64(archive->reader, &entry.where) != UNZ_OK) return eZipCorrupt;
      int r = unzOpenCurrentFile(archive->reader);
      if (r != UNZ_OK) return r == UNZ_ERRNO ? eZipRead : eZipCorrupt;
    }
    archive->openIndex = index;
    archive->remaining = entry.item.size;
  }
  const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(size, archive->remaining));
  if (archive->direct) {
    archive->io.failed = false;
    got = wanted > 0 ? TransferAt(&archive->io, archive->dataAt, buffer, nullptr, wanted) : 0;
    archive->crc = crc32_z(archive->crc, static_cast<const Bytef*>(buffer), got);
    archive->dataAt += got;
  } else {
    int n = wanted > 0 ? unzReadCurrentFile(archive->reader, buffer, wanted) : 0;
    if (n < 0) {
      archive->EndPiecewise();
      return n == UNZ_ERRNO ? eZipRead : eZipCorrupt;
    }
    got = static_cast<uint32_t>(n);
  }
  archive->remaining -= got;
  if (got < wanted) {  // the data ended before the size the directory gives
    const bool readFailed = archive->direct && archive->io.failed;
    archive->EndPiecewise();
    return readFailed ? eZipRead : eZipCorrupt;
  }
  if (archive->remaining > 0) return eZipMore;
  const bool whole = archive->direct ? archive->crc == entry.item.crc : unzCloseCurrentFile(archive->reader) == UNZ_OK;
  archive->direct = false;
  archive->openIndex = -1;
  return whole ? eZipOk : eZipCorrupt;
}

eZipResult UnzipItemToFile(HZIP zip, int index, const std::u16string& path) {
  TZipArchive* archive = Reader(zip);
  if (!archive || path.empty()) return eZipArgs;
  TZipItem item;
  if (eZipResult r = GetZipItem(zip, index, item)) return r;
  if (!item.name.empty() && item.name.back() == u'/') return MakeFolders(path) ? eZipOk : eZipWrite;

  std::u16string parent(win::PathParent(path));
  if (!parent.empty() && !MakeFolders(parent)) return eZipWrite;
  // The entry is written beside the destination and moved into place only when it is complete
  // and its checksum is right, so a failure never leaves a damaged file under the name.
  static std::atomic<unsigned> counter{0};
  std::u16string partial;
  HANDLE out = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && out == INVALID_HANDLE_VALUE; ++attempt) {
    partial = path + win::Format(u".~kz%X%X", static_cast<unsigned>(GetCurrentProcessId()), counter++);
    out = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return eZipWrite;
  }
  if (out == INVALID_HANDLE_VALUE) return eZipWrite;

  std::vector<uint8_t> buffer(kCopyChunk);
  eZipResult result;
  do {
    uint32_t got = 0;
    result = UnzipItemPiece(zip, index, buffer.data(), kCopyChunk, got);
    if (result != eZipOk && result != eZipMore) break;
    DWORD wrote = 0;
    if (got > 0 && (!WriteFile(out, buffer.data(), got, &wrote, nullptr) || wrote != got)) {
      archive->EndPiecewise();
      result = eZipWrite;
    }
  } while (result == eZipMore);
  if (!CloseHandle(out) && result == eZipOk) result = eZipWrite;
  if (result == eZipOk && !MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) result = eZipWrite;
  if (result != eZipOk) DeleteFileW(partial.c_str());
  return result;
}

eZipResult GetRawZipItem(HZIP zip, int index, HANDLE& file, uint64_t& offset, uint64_t& size) {
  file = nullptr;
  offset = size = 0;
  TZipArchive* archive = Reader(zip);
  if (!archive) return eZipArgs;
  if (index < 0 || static_cast<size_t>(index) >= archive->entries.size()) return eZipNotFound;
  const TZipArchive::Entry& entry = archive->entries[static_cast<size_t>(index)];
  if (entry.item.method != 0) return eZipOk;
  uint64_t start = 0;
  if (eZipResult r = StoredDataAt(archive, entry, start)) return r;
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), archive->io.handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return eZipRead;
  file = duplicate;
  offset = start;
  size = entry.item.size;
  return eZipOk;
}

// --- Writing -------------------------------------------------------------------------------------------

namespace {

HZIP StartWriting(std::unique_ptr<TZipArchive> archive) {
  zlib_filefunc64_def functions = IoFunctions();
  archive->writer = zipOpen2_64(&archive->io, APPEND_STATUS_CREATE, nullptr, &functions);
  if (!archive->writer) return nullptr;
  archive->magic = kWriterMagic;
  return archive.release();
}

}  // namespace

HZIP CreateZip(const std::u16string& path) {
  if (path.empty()) return nullptr;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  auto archive = std::make_unique<TZipArchive>();
  archive->io.handle = file;
  archive->io.ownsHandle = true;
  return StartWriting(std::move(archive));
}

HZIP CreateZip(HANDLE file) {
  if (!file || file == INVALID_HANDLE_VALUE) return nullptr;
  auto archive = std::make_unique<TZipArchive>();
  archive->io.handle = file;
  return StartWriting(std::move(archive));
}

eZipResult CloseZipZ(HZIP zip) {
  TZipArchive* archive = Writer(zip);
  if (!archive) return eZipArgs;
  const bool closed = zipClose(archive->writer, nullptr) == ZIP_OK;
  const bool whole = closed && !archive->io.failed;
  delete archive;
  return whole ? eZipOk : eZipWrite;
}

HZIP AppendZip(HANDLE file) {
  if (!file || file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return nullptr;
  auto archive = std::make_unique<TZipArchive>();
  archive->io.handle = file;
  archive->io.size = static_cast<uint64_t>(size.QuadPart);
  zlib_filefunc64_def functions = IoFunctions();
  archive->writer = zipOpen2_64(&archive->io, APPEND_STATUS_ADDINZIP, nullptr, &functions);
  if (!archive->writer) return nullptr;
  archive->magic = kWriterMagic;
  return archive.release();
}

namespace {

constexpr uint64_t kNoZip64 = 0xFFFFFFFF;  // sizes and offsets from here on need the zip64 fields

// Copies the bytes of a carried entry into out, checking them against the entry's checksum on
// the way: a stored entry straight from the old file, a compressed one unpacked by minizip (which
// checks the checksum at its end).
eZipResult CarryData(TZipArchive* from, const TZipArchive::Entry& entry, IoFile& out, std::vector<uint8_t>& buffer) {
  if (entry.item.method == 0) {
    uint64_t at = 0;
    if (eZipResult r = StoredDataAt(from, entry, at)) return r;
    uint32_t crc = 0;
    for (uint64_t left = entry.item.size; left > 0;) {
      const DWORD n = static_cast<DWORD>(std::min<uint64_t>(left, buffer.size()));
      from->io.failed = false;
      const DWORD got = TransferAt(&from->io, at, buffer.data(), nullptr, n);
      if (got < n) return from->io.failed ? eZipRead : eZipCorrupt;
      crc = Crc32(crc, buffer.data(), got);
      if (!WriteAt(&out, out.pos, buffer.data(), got)) return eZipWrite;
      out.pos += got;
      at += got;
      left -= got;
    }
    return crc == entry.item.crc ? eZipOk : eZipCorrupt;
  }
  if (unzGoToFilePos64(from->reader, &entry.where) != UNZ_OK) return eZipCorrupt;
  int r = unzOpenCurrentFile(from->reader);
  if (r != UNZ_OK) return r == UNZ_ERRNO ? eZipRead : eZipCorrupt;
  eZipResult result = eZipOk;
  for (uint64_t left = entry.item.size; left > 0 && result == eZipOk;) {
    const unsigned n = static_cast<unsigned>(std::min<uint64_t>(left, buffer.size()));
    const int got = unzReadCurrentFile(from->reader, buffer.data(), n);
    if (got < 0 || static_cast<unsigned>(got) != n) {
      result = got == UNZ_ERRNO ? eZipRead : eZipCorrupt;
    } else if (!WriteAt(&out, out.pos, buffer.data(), n)) {
      result = eZipWrite;
    } else {
      out.pos += n;
      left -= n;
    }
  }
  // Closing checks the checksum once the whole entry was read.
  if (unzCloseCurrentFile(from->reader) != UNZ_OK && result == eZipOk) result = eZipCorrupt;
  return result;
}

}  // namespace

eZipResult ZipCopyItems(HZIP old, const std::vector<int>& indexes, HANDLE file) {
  TZipArchive* from = Reader(old);
  if (!from || !file || file == INVALID_HANDLE_VALUE) return eZipArgs;
  from->EndPiecewise();
  IoFile out;
  out.handle = file;
  std::vector<uint8_t> buffer(kCarryPiece);
  std::vector<uint8_t> directory, header;
  for (int index : indexes) {
    if (index < 0 || static_cast<size_t>(index) >= from->entries.size()) return eZipNotFound;
    const TZipArchive::Entry& entry = from->entries[static_cast<size_t>(index)];
    if (entry.flag & 1) return eZipCorrupt;  // encrypted
    const std::string name = StoredName(entry.item.name);
    if (name.empty() || name.size() > 0xFFFF) return eZipArgs;
    const uint64_t size = entry.item.size, offset = out.pos;
    const uint32_t flag = IsAscii(name) ? 0 : kUtf8NameFlag;
    const bool bigSize = size >= kNoZip64, bigOffset = offset >= kNoZip64;

    // Local header: the sizes and the checksum are known, so nothing is written back later.
    header.clear();
    Put32(header, 0x04034b50);
    Put16(header, bigSize ? 45 : 20);
    Put16(header, flag);
    Put16(header, 0);  // stored
    Put32(header, entry.dosDate);
    Put32(header, entry.item.crc);
    Put32(header, bigSize ? kNoZip64 : size);
    Put32(header, bigSize ? kNoZip64 : size);
    Put16(header, name.size());
    Put16(header, bigSize ? 20 : 0);
    header.insert(header.end(), name.begin(), name.end());
    if (bigSize) {
      Put16(header, 1);
      Put16(header, 16);
      Put64(header, size);
      Put64(header, size);
    }
    if (!WriteAt(&out, out.pos, header.data(), header.size())) return eZipWrite;
    out.pos += header.size();
    if (eZipResult r = CarryData(from, entry, out, buffer)) return r;

    // Its central directory record.
    const uint32_t extra = (bigSize ? 16 : 0) + (bigOffset ? 8 : 0);
    Put32(directory, 0x02014b50);
    Put16(directory, bigSize || bigOffset ? 45 : kVersionMadeBy);
    Put16(directory, bigSize || bigOffset ? 45 : 20);
    Put16(directory, flag);
    Put16(directory, 0);
    Put32(directory, entry.dosDate);
    Put32(directory, entry.item.crc);
    Put32(directory, bigSize ? kNoZip64 : size);
    Put32(directory, bigSize ? kNoZip64 : size);
    Put16(directory, name.size());
    Put16(directory, extra ? extra + 4 : 0);
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, bigOffset ? kNoZip64 : offset);
    directory.insert(directory.end(), name.begin(), name.end());
    if (extra) {
      Put16(directory, 1);
      Put16(directory, extra);
      if (bigSize) {
        Put64(directory, size);
        Put64(directory, size);
      }
      if (bigOffset) Put64(directory, offset);
    }
  }

  // The central directory and its end records (the zip64 ones when a count or place needs them).
  const uint64_t count = indexes.size(), at = out.pos, length = directory.size();
  if (count >= 0xFFFF || at >= kNoZip64 || length >= kNoZip64) {
    const uint64_t end64 = at + length;
    Put32(directory, 0x06064b50);
    Put64(directory, 44);
    Put16(directory, 45);
    Put16(directory, 45);
    Put32(directory, 0);
    Put32(directory, 0);
    Put64(directory, count);
    Put64(directory, count);
    Put64(directory, length);
    Put64(directory, at);
    Put32(directory, 0x07064b50);
    Put32(directory, 0);
    Put64(directory, end64);
    Put32(directory, 1);
  }
  Put32(directory, 0x06054b50);
  Put16(directory, 0);
  Put16(directory, 0);
  Put16(directory, std::min<uint64_t>(count, 0xFFFF));
  Put16(directory, std::min<uint64_t>(count, 0xFFFF));
  Put32(directory, std::min(length, kNoZip64));
  Put32(directory, std::min(at, kNoZip64));
  Put16(directory, 0);
  if (!WriteAt(&out, out.pos, directory.data(), directory.size())) return eZipWrite;
  return eZipOk;
}

eZipResult ZipAddReader(HZIP zip, std::u16string_view name, uint64_t length, const TZipReader& reader,
                        eZipMethod method) {
  TZipArchive* archive = Writer(zip);
  if (!archive || !reader) return eZipArgs;
  return AddEntry(archive, name, length, reader, method, time(nullptr));
}

eZipResult ZipAddFile(HZIP zip, std::u16string_view name, const std::u16string& source, eZipMethod method) {
  TZipArchive* archive = Writer(zip);
  if (!archive) return eZipArgs;
  HANDLE in = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return eZipNoFile;
  LARGE_INTEGER size{};
  FILETIME written{};
  time_t when = time(nullptr);
  if (GetFileTime(in, nullptr, nullptr, &written)) {
    const timespec stamp = UnixTimeFromFileTime(written);
    if (stamp.tv_sec >= 0) when = stamp.tv_sec;
  }
  eZipResult result = eZipRead;
  if (GetFileSizeEx(in, &size) && size.QuadPart >= 0) {
    auto read = [in](void* buffer, uint32_t count) {
      DWORD got = 0;
      return ReadFile(in, buffer, count, &got, nullptr) && got == count;
    };
    result = AddEntry(archive, name, static_cast<uint64_t>(size.QuadPart), read, method, when);
  }
  CloseHandle(in);
  return result;
}
