#pragma once
// Test doubles and data for the stream tests: a data stream over a byte vector that records its
// transfers and can be told to throw or to announce more bytes than it has.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/streams/data_stream.h"

namespace streamtest {

// n bytes of a pattern that repeats only every 251 bytes, so shifted copies differ.
inline std::vector<BYTE> Pattern(size_t n, BYTE seed = 0) {
  std::vector<BYTE> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>((i + seed) % 251);
  return bytes;
}

class VectorStream : public CDataStream {
 public:
  VectorStream() = default;
  explicit VectorStream(std::vector<BYTE> bytes) : data(std::move(bytes)) {}

  ULONG Seek(LONG offset, tagSEEK_ORIGIN origin) override {
    if (throwOnSeek) throwOnSeek();
    const int64_t base = origin == eSeekBegin ? 0 : origin == eSeekCurrent ? position : int64_t(data.size());
    position = static_cast<size_t>(base + offset);
    return static_cast<ULONG>(position);
  }
  ULONG GetPosition() const override { return static_cast<ULONG>(position); }
  ULONG GetLength() const override { return static_cast<ULONG>(data.size()) + extraLength; }
  UINT Read(void* buffer, UINT count) override {
    if (throwOnRead) throwOnRead();
    reads.push_back(count);
    const size_t n = position >= data.size() ? 0 : std::min<size_t>(count, data.size() - position);
    std::copy_n(data.begin() + static_cast<ptrdiff_t>(position), n, static_cast<BYTE*>(buffer));
    position += n;
    return static_cast<UINT>(n);
  }
  void Write(const void* buffer, UINT count) override {
    if (throwOnWrite) throwOnWrite();
    writes.push_back(count);
    if (onWrite) onWrite();
    if (data.size() < position + count) data.resize(position + count);
    std::copy_n(static_cast<const BYTE*>(buffer), count, data.begin() + static_cast<ptrdiff_t>(position));
    position += count;
  }
  void Serialize(CDataStream* other, bool store) override { SerializeThrough(this, other, store); }
  void Clone(CDataStream* source) override { AppendWholeStream(this, source); }

  std::vector<BYTE> data;
  size_t position = 0;
  ULONG extraLength = 0;  // announced but never delivered
  std::vector<UINT> reads;
  std::vector<UINT> writes;
  std::function<void()> throwOnSeek, throwOnRead, throwOnWrite, onWrite;
};

// The whole content of a stream, read from 0; the position is left at the end.
inline std::vector<BYTE> Contents(CDataStream& stream) {
  stream.Seek(0, eSeekBegin);
  std::vector<BYTE> bytes(stream.GetLength());
  if (!bytes.empty()) bytes.resize(stream.Read(bytes.data(), static_cast<UINT>(bytes.size())));
  return bytes;
}

}  // namespace streamtest
