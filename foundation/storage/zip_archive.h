#pragma once
// The archive layer: zip archives read and written through minizip, over Windows file handles
// so that an archive open for reading is shared for reading only (no other writer can replace it
// meanwhile).
//
// Entry names are UTF-8 in the archive with '/' between parts; names given here may use '\',
// which is stored as '/'. Lookups ignore case and take '\' as '/'. No passwords, no encryption.
// A handle is used by one thread at a time.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

struct TZipArchive;
using HZIP = TZipArchive*;

enum eZipResult : int {
  eZipOk = 0,
  eZipMore,      // a piece was delivered and more of the entry follows
  eZipNoFile,    // the archive or a source file cannot be opened
  eZipNotFound,  // no such entry
  eZipRead,      // a read failed
  eZipWrite,     // a write failed or stopped short
  eZipCorrupt,   // damaged data, a bad checksum or an unsupported entry
  eZipArgs,      // a bad handle or argument
};

// How an added entry is stored: choose deflates except data that is compressed already.
enum eZipMethod : int { eZipChoose = 0, eZipStore = 1 };

struct TZipItem {
  int index = -1;
  std::u16string name;  // as stored, '/' between parts
  uint64_t size = 0;    // uncompressed
  uint64_t compressedSize = 0;
  int method = 0;  // 0 stored, 8 deflated
  uint32_t crc = 0;
};

// Delivers the next count bytes of an entry being added into buffer; false when it cannot.
using TZipReader = std::function<bool(void* buffer, uint32_t count)>;

// --- Reading ---
// Null when the file is missing, cannot be opened or is not a readable archive. While it is open
// nobody writes into the file; with keepInPlace nobody deletes or replaces it either.
HZIP OpenZip(const std::u16string& path, bool keepInPlace = false);
bool IsZipHandleU(HZIP zip);
bool IsZipHandleZ(HZIP zip);
eZipResult CloseZipU(HZIP zip);
// Entry index; eZipNotFound past the last one.
eZipResult GetZipItem(HZIP zip, int index, TZipItem& item);
// The index of the entry of that name, or -1.
int FindZipItem(HZIP zip, std::u16string_view name, TZipItem* item = nullptr);
// The entries whose names begin with prefix (compared as lookups compare).
std::vector<TZipItem> ListZipItems(HZIP zip, std::u16string_view prefix);
// Writes entry index to path (made complete beside it, then moved into place; missing folders are
// made). An entry ending in '/' makes the folder path.
eZipResult UnzipItemToFile(HZIP zip, int index, const std::u16string& path);
// The next piece of entry index (the first call starts the entry): eZipMore while more follows,
// eZipOk with the last piece once its checksum has been verified, or the error.
eZipResult UnzipItemPiece(HZIP zip, int index, void* buffer, uint32_t size, uint32_t& got);
// A stored entry: a duplicate of the archive's handle (the caller closes it), the offset of the
// entry's bytes in the file and their count. A compressed entry: eZipOk with a null handle.
eZipResult GetRawZipItem(HZIP zip, int index, HANDLE& file, uint64_t& offset, uint64_t& size);

// --- Writing ---
HZIP CreateZip(const std::u16string& path);
// On a file open for writing (and reading); the caller keeps and closes the handle.
HZIP CreateZip(HANDLE file);
// Writes onto file (open for writing, from its start) a complete archive of the entries of old
// at the given indexes, in that order, carried over unchanged: same names, times and bytes. A
// stored entry is copied as it is stored; a compressed one is unpacked and stored. The bytes are
// checked against the entry's checksum as they are read; a damaged entry gives eZipCorrupt.
eZipResult ZipCopyItems(HZIP old, const std::vector<int>& indexes, HANDLE file);
// The archive on file (open for writing and reading; the caller keeps and closes the handle),
// opened to add entries after its last one.
HZIP AppendZip(HANDLE file);
// Finishes the archive. Anything but eZipOk means the archive must not be used: some write of it
// failed or stopped short.
eZipResult CloseZipZ(HZIP zip);
eZipResult ZipAddFile(HZIP zip, std::u16string_view name, const std::u16string& source, eZipMethod method);
eZipResult ZipAddReader(HZIP zip, std::u16string_view name, uint64_t length, const TZipReader& reader,
                        eZipMethod method);
