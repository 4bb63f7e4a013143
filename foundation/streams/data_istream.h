#pragma once
// CDataIStream: a data stream over a COM IStream. Positions and lengths are the low 32 bits of
// the COM stream's; errors become CFileException* (cause badSeek for seeks, generic for reads and
// writes, system error -1, no file name).

#include "foundation/streams/data_stream.h"
#include "platform/com/com_ptr.h"

class CDataIStream : public CDataStream {
 public:
  // Over a new, empty stream on global memory (freed with the stream).
  explicit CDataIStream(bool releaseOnDestroy = true);
  // Keeps stream as it is, adding no reference; with releaseOnDestroy the adapter owns one.
  CDataIStream(IStream* stream, bool releaseOnDestroy);
  // Takes a reference of its own.
  explicit CDataIStream(const IStreamPtr& stream);
  // A raw pointer alone would turn into the bool above: say who owns the reference.
  CDataIStream(IStream* stream) = delete;
  // Copies share the stream; each owning copy holds and releases one reference.
  CDataIStream(const CDataIStream& other);
  CDataIStream& operator=(const CDataIStream& other);
  ~CDataIStream() override;

  // The stream with a reference for the caller.
  IStreamPtr GetIStream() const;

  ULONG Seek(LONG offset, tagSEEK_ORIGIN origin) override;
  ULONG GetPosition() const override;
  // The size the stream reports about itself; 0 when it cannot tell.
  ULONG GetLength() const override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  void Serialize(CDataStream* other, bool store) override;
  void Clone(CDataStream* source) override;

 private:
  IStream* m_stream;
  bool m_releaseOnDestroy;
};
