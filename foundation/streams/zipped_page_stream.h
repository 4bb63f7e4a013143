#pragma once
// Zipped page streams: paged memory streams whose pages are kept plain, packed (one raw deflate
// stream each) or both. Pages the owner has left are packed, and pages ahead of a reader unpacked,
// on two helper threads per stream taken from a process-wide pool. A writer faster than the
// helpers leaves plain pages waiting for them; nothing holds the writer back.
//
// Stored form (unsigned 32-bit little-endian numbers): page size, stream length, page count N,
// then N page records: packed length L and L bytes of raw deflate (L = 0: a page never written).
//
// Failures throw eSaveStatus_ after a log entry: eSaveOutOfMemory for a page that could not be
// packed or unpacked when it is stored, eSaveIOError for a negative seek, a stored form that ends
// early, whose page size is beyond kMaxZippedPageSize or whose pages do not cover its length, and
// for reading a page whose packed bytes are damaged (they do not inflate to at most a page).

#include <atomic>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/streams/memory_stream.h"
#include "foundation/streams/raw_file_stream.h"
#include "platform/win/sync.h"

class CHelperThread;
class CDataMemZippedStream;

// Streams are written with 64 KiB pages (1 KiB to 500 KiB under "DefPageSize"). A stored form
// with larger pages is damaged: a page is held whole in memory while it is used, so the page size
// bounds what reading a stored form can take.
constexpr UINT kMaxZippedPageSize = 0x1000000;

// One page of a zipped stream; owned by the stream's page vector. plain, packed and the flags are
// guarded by lock; the owner's thread and the helper threads both work on a page.
class CDataMemPage {
 public:
  CDataMemPage(UINT pageSize, CHelperThread* helper);
  ~CDataMemPage();
  CDataMemPage(const CDataMemPage&) = delete;
  CDataMemPage& operator=(const CDataMemPage&) = delete;

 private:
  friend class CDataMemZippedStream;
  friend class CZippedStmSerializer;

  void Enter() { EnterCriticalSection(&lock); }
  void Leave() { LeaveCriticalSection(&lock); }

  // Compresses a plain form that has no up-to-date packed form and then drops the plain form.
  void Pack(bool takeLock);
  // Makes the plain form from the packed one; the caller holds the lock or owns the page alone.
  void Unpack(bool compatible64);
  // The page's helper exists and the pool has not been stopped.
  bool HelperUsable() const;
  void QueuePack(int index);
  void QueueUnpack(int index, bool compatible64);
  void ReadAt(void* buffer, ULONG offset, ULONG count, bool compatible64);
  void WriteAt(const void* buffer, ULONG offset, ULONG count, bool compatible64);
  // The reader has passed this page: its plain form goes once it is packed.
  void Drop();
  void Serialize(CDataStream* other, bool store);
  // The helper-thread job: flags 2 packs, otherwise unpacks (4: compatible64); 1 is the parity.
  static void RunJob(void* page, ULONG64 flags);

  // Whether a queued Pack would compress anything; kept in step with plain, packed and dirty so
  // the owner can skip pages without taking their locks.
  void Settle() { packable.store(plain && (!packed || dirty), std::memory_order_relaxed); }
  void DeletePlain();
  void DeletePacked();

  CDataMemStream* plain = nullptr;
  CDataMemStream* packed = nullptr;
  CHelperThread* helper;
  CRITICAL_SECTION lock;
  UINT pageSize;
  bool dirty = false;
  bool failed = false;
  bool released = false;
  // The packed form did not unpack whole: reading the page is an error, never zeros.
  bool damaged = false;
  std::atomic<bool> packable{false};
  // A pack job is queued and has not started; a second one would find nothing to do.
  std::atomic<bool> packQueued{false};
};

class CDataMemZippedStream : public CDataMemStreamTmpl<std::vector<CDataMemPage*>> {
 public:
  explicit CDataMemZippedStream(unsigned int pageSize = 0x10000);
  CDataMemZippedStream(unsigned int pageSize, bool compatible64);
  ~CDataMemZippedStream() override;

  unsigned int GetPageSize() const { return m_pageSize; }
  // Gives up the page lock the stream holds and waits until both helpers have run every job.
  void WaitDone();

  ULONG Seek(LONG offset, tagSEEK_ORIGIN origin) override;
  void Serialize(CDataStream* other, bool store) override;
  void Clone(CDataStream* source) override;
  CDataStream* GetSerializer(bool store) override;
  // Deletes the serializer; throws eSaveIOError when a stored form written into it ended early or
  // its pages do not cover its length.
  void FreeSerializer(CDataStream* serializer) override;

  // Stops every pooled helper thread (each is given 500 ms to end, then left to end on its own,
  // which is logged) and frees it. For the library's unload: streams still alive afterwards do
  // their packing and unpacking on their own thread.
  static void StopThreadPool();

 private:
  friend class CZippedStmSerializer;
  friend class CDataMemPage;

  struct TPoolEntry {
    CHelperThread* helper;
    bool free;
  };

  void* AllocPage() override;
  void ProcessPage(UINT index, void* buffer, ULONG offset, ULONG count, bool isRead) override;

  // A new page appended to the stream, served by the helper of its index's parity.
  CDataMemPage* AppendPage();
  void LeaveLockedPage();
  // Throws eSaveIOError after a log entry when the pages cannot hold the stream's length.
  void CheckCoverage() const;

  static CHelperThread* AllocHelperThread();
  static void ReleaseHelperThread(CHelperThread* helper);
  CHelperThread* GetHelperThread(bool odd) const { return odd ? m_oddHelper : m_evenHelper; }
  static bool FreeEntry(const TPoolEntry& entry) { return entry.free; }

  int32_t m_lockedPage = -1;
  CHelperThread* m_oddHelper = nullptr;
  CHelperThread* m_evenHelper = nullptr;
  bool m_compatible64;

  static std::list<TPoolEntry>& sm_ThreadPool;
  static std::mutex& sm_PoolLock;
  // Set by StopThreadPool: the helpers of live streams are gone.
  static std::atomic<bool> sm_PoolStopped;
};

// The stored form of a zipped stream as a plain stream: reading it (made for saving) delivers the
// stored form straight from the page forms; writing it (made for loading) builds the pages.
// Transfers may be cut anywhere, the 12-byte header included.
class CZippedStmSerializer : public CDataStream {
 public:
  CZippedStmSerializer(CDataMemZippedStream* owner, bool forSaving);
  CZippedStmSerializer(const CZippedStmSerializer& other);
  CZippedStmSerializer& operator=(const CZippedStmSerializer& other);
  ~CZippedStmSerializer() override = default;

  ULONG Seek(LONG offset, tagSEEK_ORIGIN origin) override;
  ULONG GetPosition() const override { return 0; }
  ULONG GetLength() const override { return m_length; }
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  void Serialize(CDataStream*, bool) override {}
  void Clone(CDataStream*) override {}

 private:
  friend class CDataMemZippedStream;

  static void PutNumber(UINT value, BYTE*& cursor, UINT& room);
  void PutPageLen(UINT value, BYTE*& cursor, UINT& room);
  static UINT GetNumber(const BYTE*& cursor, UINT& room);
  void AssembleLength(const BYTE*& cursor, UINT& room);
  CDataMemStream* GetPageStream() const;
  UINT PackedLength(UINT index) const;
  // A loading transfer that began and did not end with its last announced page.
  bool EndedEarly() const;

  CDataMemZippedStream* m_owner;
  UINT m_pageIndex = 0;
  UINT m_length = 0;
  UINT m_progress = 0;
  // Header bytes moved so far (12 when done).
  UINT m_headerDone = 0;
  BYTE m_header[12] = {};
  bool m_loading;
  UINT m_received = 0;  // pages made while loading
};

// A file that holds one zipped stream in its stored form: loaded when built, written when
// destroyed if the file was empty and the stream is not.
class CRawFileZippedStream : public CDataStream {
 public:
  CRawFileZippedStream(const char16_t* path, ULONG access, ULONG creation, ULONG share);
  explicit CRawFileZippedStream(HANDLE handle);
  ~CRawFileZippedStream() override;

  ULONG Seek(LONG offset, tagSEEK_ORIGIN origin) override { return m_body.Seek(offset, origin); }
  ULONG GetPosition() const override { return m_body.GetPosition(); }
  ULONG GetLength() const override { return m_body.GetLength(); }
  UINT Read(void* buffer, UINT count) override { return m_body.Read(buffer, count); }
  void Write(const void* buffer, UINT count) override { m_body.Write(buffer, count); }
  void Serialize(CDataStream* other, bool store) override { m_body.Serialize(other, store); }
  void Clone(CDataStream* source) override { m_body.Clone(source); }

 private:
  CRawFileStream m_file;
  CDataMemZippedStream m_body;
};
