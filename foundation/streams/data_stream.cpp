#include "foundation/streams/data_stream.h"

#include <memory>
#include <vector>

#include "platform/mfc/exceptions.h"

CDataStream* CDataStream::GetSerializer(bool) { return this; }

void CDataStream::FreeSerializer(CDataStream*) {}

namespace {

// Copy buffers of the calling thread, one per nesting level: a copy may run inside the Write of
// another copy (a stream that takes over bytes while being written), and the two must not share.
// Buffers are kept, so copying allocates nothing once a thread has copied.
class CopyBufferScope {
 public:
  CopyBufferScope() {
    if (sBuffers.size() <= sDepth) sBuffers.push_back(std::make_unique<BYTE[]>(kDataStreamCopyChunk));
    mBuffer = sBuffers[sDepth++].get();
  }
  ~CopyBufferScope() { --sDepth; }
  CopyBufferScope(const CopyBufferScope&) = delete;
  CopyBufferScope& operator=(const CopyBufferScope&) = delete;
  BYTE* Get() const { return mBuffer; }

 private:
  static thread_local std::vector<std::unique_ptr<BYTE[]>> sBuffers;
  static thread_local size_t sDepth;
  BYTE* mBuffer;
};

thread_local std::vector<std::unique_ptr<BYTE[]>> CopyBufferScope::sBuffers;
thread_local size_t CopyBufferScope::sDepth = 0;

// Moves up to remaining bytes from source to destination in chunks; stops at the first empty read.
void CopyChunks(CDataStream* destination, CDataStream* source, ULONG remaining) {
  if (remaining == 0) return;
  CopyBufferScope buffer;
  while (remaining > 0) {
    const UINT chunk = remaining < kDataStreamCopyChunk ? remaining : kDataStreamCopyChunk;
    const UINT got = source->Read(buffer.Get(), chunk);
    if (got == 0) return;
    destination->Write(buffer.Get(), got);
    remaining -= got < remaining ? got : remaining;
  }
}

}  // namespace

void AppendWholeStream(CDataStream* destination, CDataStream* source) {
  source->Seek(0, eSeekBegin);
  CopyChunks(destination, source, source->GetLength() - source->GetPosition());
}

void SerializeThrough(CDataStream* stream, CDataStream* other, bool store) {
  const ULONG position = stream->GetPosition();
  if (store)
    CopyChunks(other, stream, stream->GetLength() - stream->GetPosition());
  else
    CopyChunks(stream, other, other->GetLength() - other->GetPosition());
  stream->Seek(static_cast<LONG>(position), eSeekBegin);
}

extern "C" {

UINT data_stream_read(CDataStream* stream, void* buffer, UINT count) {
  try {
    return stream->Read(buffer, count);
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  return 0;
}

void data_stream_write(CDataStream* stream, const void* buffer, UINT count) {
  try {
    stream->Write(buffer, count);
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
}

ULONG data_stream_seek(CDataStream* stream, LONG offset, tagSEEK_ORIGIN origin) {
  try {
    return stream->Seek(offset, origin);
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  return 0xFFFFFFFFu;
}

}  // extern "C"
