// Fuzz target: zipped page streams. The input is a stored form, loaded both in one piece and
// through a loading serializer fed in pieces of varying size; when both load, they give the same
// stream. A stream that loads and reads is stored again (or refused with a status) and loads back
// to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/fuzz/fuzz_support.h"
#include "foundation/streams/zipped_page_stream.h"

namespace {

// Enough to cover several pages of the usual size; longer streams are compared this far.
constexpr size_t kReadLimit = 1 << 20;

struct Loaded {
  bool ok = false;
  ULONG length = 0;
  std::vector<uint8_t> bytes;
};

Loaded Read(CDataMemZippedStream& stream) {
  Loaded out;
  out.ok = korfuzz::Survives([&] {
    out.length = stream.GetLength();
    out.bytes = korfuzz::Bytes(stream, kReadLimit);
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korfuzz::Start("fuzz_zipstream");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> copy(data, data + size);
  Loaded whole;
  {
    CDataMemZippedStream stream(0x10000);
    CDataMemStream source(copy.data(), static_cast<int>(copy.size()));
    if (korfuzz::Survives([&] { stream.Serialize(&source, false); })) whole = Read(stream);
    if (whole.ok) {
      // Stored again and loaded back: the same stream. Storing is refused when a page is
      // damaged, also one past the length that the reader unpacked ahead.
      CDataMemStream stored;
      if (korfuzz::Survives([&] { stream.Serialize(&stored, true); })) {
        stored.Seek(0, eSeekBegin);
        CDataMemZippedStream back(0x10000);
        if (!korfuzz::Survives([&] { back.Serialize(&stored, false); })) abort();
        Loaded again = Read(back);
        if (!again.ok || again.length != whole.length || again.bytes != whole.bytes) abort();
      }
    }
  }

  // The same stored form written through a loading serializer in pieces of 1 to 64 bytes.
  Loaded pieces;
  {
    CDataMemZippedStream stream(0x10000);
    bool loaded = korfuzz::Survives([&] {
      CDataStream* serializer = stream.GetSerializer(false);
      bool freed = false;
      try {
        size_t at = 0;
        for (size_t k = 0; at < size; ++k) {
          const size_t n = std::min<size_t>(size - at, 1 + (data[k % size] + k) % 64);
          serializer->Write(data + at, static_cast<UINT>(n));
          at += n;
        }
        freed = true;
        stream.FreeSerializer(serializer);
      } catch (...) {
        if (!freed) stream.FreeSerializer(serializer);
        throw;
      }
    });
    if (loaded) pieces = Read(stream);
  }
  // A stored form both loaders take gives the same stream.
  if (whole.ok && pieces.ok && (whole.length != pieces.length || whole.bytes != pieces.bytes)) abort();
  return 0;
}
