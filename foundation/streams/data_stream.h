#pragma once
// CDataStream: the byte stream every stored byte passes through. Positions, lengths and counts
// are unsigned 32-bit; no stream of the family addresses more than 4 GiB.
//
// Memory streams report failures by throwing eSaveStatus_ by value; the streams over MFC files
// and COM streams let the CFileException* of that layer pass.

#include <cstdint>

#include "platform/win/types.h"

// Integer status of saves, returned by save operations and thrown by streams and blocks.
enum eSaveStatus_ : int32_t {
  eSaveSuccess = 0,
  eSaveRefused = 1,  // refused or unexpected
  eSaveNoWriteContext = 2,
  eSaveKernelNotPrepared = 3,
  eSaveOutOfMemory = 9,
  eSaveIOError = 10,  // input/output or unexpected block-store error
  eSaveAccessRefused = 11,
  eSaveWorkFileMissing = 12,
};

enum tagSEEK_ORIGIN : int32_t {
  eSeekBegin = 0,    // from the start of the stream
  eSeekCurrent = 1,  // from the current position
  eSeekEnd = 2,      // from the end of the stream
};

class CDataStream {
 public:
  CDataStream() = default;
  virtual ~CDataStream() = default;
  CDataStream(const CDataStream&) = delete;
  CDataStream& operator=(const CDataStream&) = delete;

  // Moves the position to origin + offset; returns the new position.
  virtual ULONG Seek(LONG offset, tagSEEK_ORIGIN origin) = 0;
  virtual ULONG GetPosition() const = 0;
  virtual ULONG GetLength() const = 0;
  // Copies at most count bytes from the position and advances past them; 0 when nothing is left.
  virtual UINT Read(void* buffer, UINT count) = 0;
  // Copies count bytes at the position, advances past them and extends the length as needed.
  virtual void Write(const void* buffer, UINT count) = 0;
  // store: writes this stream's stored form into other; else fills this stream from the stored
  // form read from other.
  virtual void Serialize(CDataStream* other, bool store) = 0;
  // Appends the whole of source at this stream's position.
  virtual void Clone(CDataStream* source) = 0;
  // The stream through which the stored form is read (store) or written; hand it back through
  // FreeSerializer of the same stream. Plain streams are their own serializer.
  virtual CDataStream* GetSerializer(bool store);
  virtual void FreeSerializer(CDataStream* serializer);
};

// Size of the buffer the copy routines move data through.
constexpr UINT kDataStreamCopyChunk = 0x20000;

// Rewinds source and appends all of it at destination's position (neither rewound nor cut).
void AppendWholeStream(CDataStream* destination, CDataStream* source);
// store: copies stream from its position to its end into other; else copies the rest of other
// (from other's position) into stream. stream's position ends where it was before the call.
void SerializeThrough(CDataStream* stream, CDataStream* other, bool store);

// For callers outside the class hierarchy: no exception escapes these.
extern "C" {
// The result of Read; 0 when Read throws.
UINT data_stream_read(CDataStream* stream, void* buffer, UINT count);
// Any exception of Write is swallowed.
void data_stream_write(CDataStream* stream, const void* buffer, UINT count);
// The result of Seek; 0xFFFFFFFF when Seek throws.
ULONG data_stream_seek(CDataStream* stream, LONG offset, tagSEEK_ORIGIN origin);
}
