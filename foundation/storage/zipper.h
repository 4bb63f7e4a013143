#pragma once
// CKorZiper: zip archives of files, folders and memory streams, whole-stream compression in
// memory, and signature checks. Make one on the stack for each call; all state is static.
//
// An archive is never changed in place: an update writes a new archive into a temporary
// "RaDud_" file in the work folder, carrying over the entries that stay (stored, with their names
// and times), flushes it to the disk and replaces the old file with it only when every step
// succeeded; otherwise the old archive stays as it was. The temporary file is locked while the
// update runs; each update first removes the unlocked ones that updates of processes killed
// half-way left behind.
// Archives in a checkpoint's dump folder stay open (and locked against other writers) in the main
// application until ReleaseZip.
//
// Names compare without case, '/' taken as '\'. Archive operations report failure by false and
// never throw; ZipMem2Mem alone throws, passing on an eSaveStatus_ raised by its streams.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/storage/zip_archive.h"
#include "foundation/streams/data_stream.h"

class CKorTempFileGuard;

class CKorZiper {
 public:
  // Path order: characters lower-cased and '/' taken as '\', then compared as 16-bit values.
  struct path_less_W {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
  };
  // Pairs of names. Unzipping: entry name -> destination file. Zipping: source file -> entry name.
  using TNameRoster = std::map<std::u16string, std::u16string, path_less_W>;

  // Collects every entry name once.
  class ContentsFilter {
   public:
    explicit ContentsFilter(std::map<std::u16string, unsigned int>& names) : m_names(names) {}
    void operator()(const std::u16string& name);

   private:
    std::map<std::u16string, unsigned int>& m_names;
  };
  // Collects the names that lie in a folder: the whole name, or only its top folder.
  class RootsFilter {
   public:
    RootsFilter(std::vector<std::u16string>& names, bool whole) : m_names(names), m_whole(whole) {}
    void operator()(const std::u16string& name);

   private:
    std::vector<std::u16string>& m_names;
    bool m_whole;
  };

  static constexpr uint64_t kNoLimit = ~uint64_t{0};
  // An archive entry unpacked into memory is refused when it declares more than this: no stream
  // of a document comes near 1 GiB, and a small damaged or hostile archive may declare a size
  // that fills the address space.
  static constexpr uint64_t kUnzipMemLimit = uint64_t{1} << 30;

  // What the memory engine works on: a whole source stream packed into or unpacked from one raw
  // deflate stream in the destination.
  struct TZipCommand {
    CDataStream* source = nullptr;
    CDataStream* destination = nullptr;
    bool failed = false;        // a stream read or write failed, or the limit was reached
    bool statusRaised = false;  // ... by raising status
    eSaveStatus_ status = eSaveSuccess;
    uint64_t limit = kNoLimit;  // bytes the destination may receive
    uint64_t delivered = 0;     // bytes it received
  };

  CKorZiper() {}
  ~CKorZiper() {}
  CKorZiper(const CKorZiper&) {}
  CKorZiper& operator=(const CKorZiper&) { return *this; }

  // 'P' 'K' 1 2: a legacy memory-zipped stream.
  static bool IsZipSignature(const unsigned char* p);
  // 'P' 'K' 3 4: an archive with entries; 'P' 'K' 5 6: an empty archive (empty set).
  static bool IsZipSignature(const unsigned char* p, bool& empty);
  // The stream starts 'P' 'K' 1 2; it is left at position 0.
  bool IsMemZipped(CDataStream* stream);
  // kind: 0 a file that is no archive, 1 an archive, 2 an empty archive, 3 no such file. Returns
  // the system error, 0 when the file could be read.
  unsigned int FileIsZip(int& kind, const std::u16string& path);

  // All of source as one raw deflate stream into destination, which is left at 0.
  bool ZipMem2Mem(CDataStream* source, CDataStream* destination);
  // Both rewound; source unpacked into destination. Unpacking stops, and fails, before the
  // destination would receive more than limit bytes.
  bool UnzipMem2Mem(CDataStream* destination, CDataStream* source, uint64_t limit = kNoLimit);
  // Inflates the raw deflate stream at the source's position (from 0 when rewindSource) onto the
  // destination's position; true only when the deflate stream ended properly within limit bytes.
  bool UnzipMem2Mem64(CDataStream* destination, CDataStream* source, bool rewindSource, uint64_t limit = kNoLimit);

  // Entry name gets the stream's bytes from its position to its end, stored.
  bool ZipMem2File(CDataStream* stream, const std::u16string& name, const std::u16string& archive, int level, bool);
  // Entry name gets file source; level 0 stores, any other lets the archive layer choose.
  bool ZipFile2File(const std::u16string& source, const std::u16string& name, const std::u16string& archive, int level,
                    bool);
  // For every pair, entry second gets file first.
  bool ZipFile2File(const TNameRoster& roster, const std::u16string& archive, int level, bool);
  // Every file under folder as entry prefix\relative path (lower case), stored.
  bool ZipFolder(const std::u16string& folder, const std::u16string& prefix, const std::u16string& archive, int level,
                 bool, bool);
  // Removes the named entries; an archive holding none of them is not rewritten (true), a file
  // that cannot be read as an archive gives false.
  bool ZipDeleteFiles(const std::vector<std::u16string>& names, const std::u16string& archive);
  // Removes every entry under folder.
  bool ZipDeleteFolder(const std::u16string& folder, const std::u16string& archive);

  // Entry name into stream at its position, then stream rewound. True also when there is no such
  // entry or no archive file (stream untouched); false when the archive or the entry cannot be
  // read whole, or the entry declares more than limit bytes (nothing is unpacked then). Never more
  // than the declared size is unpacked.
  bool UnzipFile2Mem(CDataStream* stream, const std::u16string& name, const std::u16string& archive,
                     uint64_t limit = kUnzipMemLimit);
  bool UnzipFile2File(const std::u16string& destination, const std::u16string& name, const std::u16string& archive);
  // For every pair, entry first into file second; true only when all were written.
  bool UnzipFile2File(const TNameRoster& roster, const std::u16string& archive);
  // Every entry under prefix into destination\rest; true when all were written (or there is no
  // archive file). Entries whose rest would leave destination (a ".." part, a root, a drive) make
  // the call write nothing and return false. Without recursive nothing is written.
  bool UnzipFolder(const std::u16string& destination, const std::u16string& prefix, const std::u16string& archive,
                   bool recursive);
  bool UnzipItemExists(bool& exists, const std::u16string& name, const std::u16string& archive);
  // Adds the entries directly under prefix, with their sizes; existing keys stay.
  bool UnzipEnumerate(std::map<std::u16string, unsigned int>& names, const std::u16string& prefix,
                      const std::u16string& archive);
  // A new stream over the entry (the caller deletes it), at position 0: a window onto the archive
  // file for a stored entry, a memory stream for a compressed one (refused beyond kUnzipMemLimit).
  bool UnzipRawStream(CDataStream** result, const std::u16string& name, const std::u16string& archive);
  // Closes and forgets the kept-open handle of archive, if any.
  void ReleaseZip(const std::u16string& archive);

  // Helpers that shape names for the memory engine's command buffers.
  static constexpr char Quote = '"';
  // name in the ANSI code page (at most size bytes with the terminator); bytes written, 0 on failure.
  static int CopyName(char* out, const char16_t* name, unsigned int size);
  // Quote + name + Quote, the name taking at most size - 2 bytes.
  static char* FormatName(char* out, const char16_t* name, unsigned int size);
  static int CalcBufLen(const std::vector<std::u16string>& names);
  // Each name quoted and followed by a blank while room remains; the last blank ends the text.
  static char* FormatBuffer(char* out, const std::vector<std::u16string>& names, unsigned int size);
  // The memory engine; 0 on success.
  static int DoZip(TZipCommand& command);
  static int DoUnzip(TZipCommand& command);

 private:
  using TFileCache = std::map<std::u16string, HZIP, path_less_W>;
  // Decides per entry of the old archive whether the update drops it, then adds the new entries.
  using TReplaced = std::function<bool(const TZipItem& entry)>;
  using TAdd = std::function<bool(HZIP created)>;

  // Reads count bytes of the source (store) or writes them to the destination; a status raised by
  // a stream is recorded in the command and makes the call deliver nothing.
  static UINT Mem2MemCallback(TZipCommand& command, void* buffer, UINT count, bool toDestination);

  static const std::u16string& WinTempDir();
  // The guard holds the new file locked until the update is over.
  static HANDLE TempArchive(std::u16string& path, CKorTempFileGuard& guard);
  static HZIP AltOpenZip(const std::u16string& archive);
  static void AltCloseZip(const std::u16string& archive, HZIP handle);
  static void ReLockZipFile(const std::u16string& archive);
  static void DeleteCacheZipFile(const std::u16string& archive);
  static bool UnzipItemInternal(HZIP archive, const TZipItem& entry, CDataStream* stream);
  // Writes the new archive and puts it in place; old is the archive already opened, or null.
  static bool Update(const std::u16string& archive, HZIP old, const TReplaced& replaced, const TAdd& add);
  static bool Update(const std::u16string& archive, const TReplaced& replaced, const TAdd& add);

  static bool AltZipMem2File(CDataStream* stream, const std::u16string& name, const std::u16string& archive);
  static bool AltZipFile2File(const std::u16string& source, const std::u16string& name,
                              const std::u16string& archive, int level);
  static bool AltZipFile2File(const TNameRoster& roster, const std::u16string& archive, int level);
  static bool AltZipFolder(const std::u16string& folder, const std::u16string& prefix, const std::u16string& archive);
  static bool AltZipDeleteFiles(const std::vector<std::u16string>& names, const std::u16string& archive);
  static bool AltZipDeleteFolder(const std::u16string& folder, const std::u16string& archive);
  static bool AltUnzipFile2Mem(CDataStream* stream, const std::u16string& name, const std::u16string& archive,
                               uint64_t limit);
  static bool AltUnzipFile2File(const std::u16string& destination, const std::u16string& name,
                                const std::u16string& archive);
  static bool AltUnzipFile2File(const TNameRoster& roster, const std::u16string& archive);
  static bool AltUnzipFolder(const std::u16string& destination, const std::u16string& prefix,
                             const std::u16string& archive, bool recursive);
  static bool AltUnzipItemExists(bool& exists, const std::u16string& name, const std::u16string& archive);
  static bool AltUnzipEnumerate(std::map<std::u16string, unsigned int>& names, const std::u16string& prefix,
                                const std::u16string& archive);
  static bool AltUnzipRawStream(CDataStream** result, const std::u16string& name, const std::u16string& archive);

  // Archives kept open, by path; never destroyed, the handles are not closed at unload.
  static TFileCache& stFileCache;
  // The folder of temporary archives, settled on first use.
  static std::u16string stWinTempDir;
  // Guards the cache, the temporary folder and every use of a kept-open handle.
  static std::recursive_mutex& stLock;
};
