#pragma once
// Data and helpers of the archive tests: sample bytes, memory streams over them, archives written
// directly through the archive layer, and the expected entries in the form zip_check.py reads.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/storage/zip_archive.h"
#include "foundation/streams/memory_stream.h"
#include "platform/win/text.h"

namespace ziptest {

inline std::u16string W(const std::filesystem::path& path) { return win::ToUtf16(path.string()); }

// n bytes that deflate only partly: a repeating run with a varying byte in every eighth place.
inline std::string Bytes(size_t n, unsigned seed = 1) {
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(i % 8 == 0 ? (x >> 16) : 'a' + (i % 23));
  }
  return out;
}

// Writes the bytes and seeks back to the start.
inline void Put(CDataStream& stream, const std::string& bytes) {
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  stream.Seek(0, eSeekBegin);
}

inline std::unique_ptr<CDataMemStream> Mem(const std::string& bytes) {
  auto stream = std::make_unique<CDataMemStream>();
  Put(*stream, bytes);
  return stream;
}

// The whole content of a stream, read from 0.
inline std::string Content(CDataStream& stream) {
  stream.Seek(0, eSeekBegin);
  std::string out(stream.GetLength(), '\0');
  if (!out.empty()) out.resize(stream.Read(out.data(), static_cast<UINT>(out.size())));
  return out;
}

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The entries zip_check.py expects: a JSON object of names and their bytes in hex.
inline std::string ExpectedJson(const std::map<std::string, std::string>& expected) {
  std::string json = "{";
  for (const auto& [name, bytes] : expected) {
    if (json.size() > 1) json += ",";
    json += "\"" + name + "\": \"" + Hex(bytes) + "\"";
  }
  return json + "}";
}

// An archive written directly through the archive layer.
inline void MakeArchive(const std::filesystem::path& path,
                        const std::vector<std::pair<std::u16string, std::string>>& entries,
                        eZipMethod method = eZipStore) {
  std::filesystem::create_directories(path.parent_path());
  HZIP zip = CreateZip(W(path));
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, bytes] : entries) {
    size_t at = 0;
    auto read = [&](void* buffer, uint32_t count) {
      std::memcpy(buffer, bytes.data() + at, count);
      at += count;
      return true;
    };
    ASSERT_EQ(ZipAddReader(zip, name, bytes.size(), read, method), eZipOk);
  }
  ASSERT_EQ(CloseZipZ(zip), eZipOk);
}

}  // namespace ziptest
