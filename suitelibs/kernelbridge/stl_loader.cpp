#include "suitelibs/kernelbridge/stl_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kBinaryHeader = 84;
constexpr size_t kBinaryRecord = 50;

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float LeFloat(const uint8_t* p) { return std::bit_cast<float>(Le32(p)); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A token as it may appear in a message: printable, at most 32 characters.
std::string Shown(std::string_view token) {
  std::string shown;
  for (char c : token.substr(0, 32)) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (token.size() > 32) shown += "...";
  return shown;
}

bool SameWord(std::string_view token, std::string_view word) {
  if (token.size() != word.size()) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

bool StartsWithSolid(const uint8_t* bytes, size_t size) {
  size_t i = 0;
  while (i < size && IsSpace(static_cast<char>(bytes[i]))) ++i;
  return size - i >= 5 && SameWord(std::string_view(reinterpret_cast<const char*>(bytes) + i, 5), "solid");
}

CKorStlDataPtr ReadBinary(const uint8_t* bytes, uint32_t count, std::string& error) {
  CKorStlDataPtr data(new CKorStlData);
  data->Reserve(static_cast<int>(std::min<uint32_t>(count, 0x7fffffff)));
  for (uint32_t t = 0; t < count; ++t) {
    const uint8_t* record = bytes + kBinaryHeader + size_t(t) * kBinaryRecord;
    for (int corner = 0; corner < 3; ++corner) {
      float c[3];
      for (int k = 0; k < 3; ++k) {
        c[k] = LeFloat(record + 12 + 12 * corner + 4 * k);
        if (!std::isfinite(c[k])) {
          error = "binary STL: triangle " + std::to_string(t + 1) + " has a coordinate that is not a finite number";
          return nullptr;
        }
      }
      data->AddTriNode(CKorPosition(c[0], c[1], c[2]), corner);
    }
    data->UpdateNormalAndBox();
  }
  return data;
}

class CAsciiReader {
 public:
  CAsciiReader(const uint8_t* bytes, size_t size)
      : mAt(reinterpret_cast<const char*>(bytes)), mEnd(reinterpret_cast<const char*>(bytes) + size) {}

  // The next token, empty at the end of the text.
  std::string_view Next() {
    while (mAt < mEnd && IsSpace(*mAt)) {
      if (*mAt == '\n') ++mLine;
      ++mAt;
    }
    const char* start = mAt;
    while (mAt < mEnd && !IsSpace(*mAt)) ++mAt;
    mTokenLine = mLine;
    return std::string_view(start, static_cast<size_t>(mAt - start));
  }
  // Skips the rest of the current line (a solid's name).
  void SkipLine() {
    while (mAt < mEnd && *mAt != '\n') ++mAt;
  }
  bool OnlySpaceLeft() const {
    for (const char* p = mAt; p < mEnd; ++p)
      if (!IsSpace(*p)) return false;
    return true;
  }
  int TokenLine() const { return mTokenLine; }

 private:
  const char* mAt;
  const char* mEnd;
  int mLine = 1;
  int mTokenLine = 1;
};

class CAsciiParser {
 public:
  CAsciiParser(const uint8_t* bytes, size_t size) : mReader(bytes, size) {}

  CKorStlDataPtr Parse(std::string& error) {
    CKorStlDataPtr data(new CKorStlData);
    if (!Expect("solid")) return Fail(error);
    mReader.SkipLine();
    for (;;) {
      const std::string_view token = mReader.Next();
      if (token.empty()) {
        mMessage = "the file ends before \"endsolid\"";
        return Fail(error);
      }
      if (SameWord(token, "endsolid")) {
        mReader.SkipLine();
        if (!mReader.OnlySpaceLeft()) {
          mMessage = "text after \"endsolid\"";
          return Fail(error);
        }
        return data;
      }
      if (!SameWord(token, "facet")) {
        mMessage = "expected \"facet\" or \"endsolid\", found \"" + Shown(token) + "\"";
        return Fail(error);
      }
      float normal[3];
      if (!Expect("normal") || !Numbers(normal)) return Fail(error);
      if (!Expect("outer") || !Expect("loop")) return Fail(error);
      const int facetLine = mReader.TokenLine();
      int vertices = 0;
      float corners[3][3];
      for (;;) {
        const std::string_view word = mReader.Next();
        if (SameWord(word, "endloop")) break;
        if (!SameWord(word, "vertex")) {
          mMessage = word.empty() ? "the file ends inside a facet"
                                  : "expected \"vertex\" or \"endloop\", found \"" + Shown(word) + "\"";
          return Fail(error);
        }
        float p[3];
        if (!Numbers(p)) return Fail(error);
        if (vertices < 3) std::memcpy(corners[vertices], p, sizeof p);
        ++vertices;
      }
      if (vertices != 3) {
        mMessage = "a facet (loop from line " + std::to_string(facetLine) + ") has " + std::to_string(vertices) +
                   " vertices instead of 3";
        return Fail(error);
      }
      if (!Expect("endfacet")) return Fail(error);
      for (int k = 0; k < 3; ++k) data->AddTriNode(CKorPosition(corners[k][0], corners[k][1], corners[k][2]), k);
      data->UpdateNormalAndBox();
    }
  }

 private:
  bool Expect(const char* word) {
    const std::string_view token = mReader.Next();
    if (SameWord(token, word)) return true;
    mMessage = token.empty() ? std::string("the file ends where \"") + word + "\" was expected"
                             : std::string("expected \"") + word + "\", found \"" + Shown(token) + "\"";
    return false;
  }
  // Three finite numbers.
  bool Numbers(float (&values)[3]) {
    for (float& v : values) {
      std::string_view token = mReader.Next();
      if (token.empty()) {
        mMessage = "the file ends where a number was expected";
        return false;
      }
      const std::string_view shown = token;
      if (token.size() > 1 && token[0] == '+' && token[1] != '-' && token[1] != '+') token.remove_prefix(1);
      const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
      if (ec == std::errc::result_out_of_range) {
        mMessage = "the number \"" + Shown(shown) + "\" is out of range";
        return false;
      }
      if (ec != std::errc() || end != token.data() + token.size()) {
        mMessage = "\"" + Shown(shown) + "\" is not a number";
        return false;
      }
      if (!std::isfinite(v)) {
        mMessage = "\"" + Shown(shown) + "\" is not a finite number";
        return false;
      }
    }
    return true;
  }
  CKorStlDataPtr Fail(std::string& error) {
    error = "ASCII STL, line " + std::to_string(mReader.TokenLine()) + ": " + mMessage;
    return nullptr;
  }

  CAsciiReader mReader;
  std::string mMessage;
};

}  // namespace

CKorStlDataPtr CKorStlLoader::Read(const uint8_t* bytes, size_t size, std::string& error) {
  error.clear();
  if (size >= kBinaryHeader) {
    const uint64_t count = Le32(bytes + 80);
    const uint64_t expected = kBinaryHeader + count * kBinaryRecord;
    if (expected == size) return ReadBinary(bytes, static_cast<uint32_t>(count), error);
    if (!StartsWithSolid(bytes, size)) {
      error = "binary STL: the header gives " + std::to_string(count) + " triangles, which take " +
              std::to_string(expected) + " bytes, but the file has " + std::to_string(size) + " bytes";
      return nullptr;
    }
  } else if (!StartsWithSolid(bytes, size)) {
    error = "not an STL file: too short for a binary STL (" + std::to_string(size) +
            " bytes) and no ASCII \"solid\" at its start";
    return nullptr;
  }
  CAsciiParser parser(bytes, size);
  CKorStlDataPtr data = parser.Parse(error);
  if (!data && size >= kBinaryHeader) {
    const uint64_t count = Le32(bytes + 80);
    error += " (nor is it a binary STL: its header gives " + std::to_string(count) + " triangles, which take " +
             std::to_string(kBinaryHeader + count * kBinaryRecord) + " bytes, but the file has " +
             std::to_string(size) + ")";
  }
  return data;
}

CKorStlDataPtr CKorStlLoader::Load(const char* path, std::string& error) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = std::string("cannot read ") + path + ": not a regular file";
    ::close(fd);
    return nullptr;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != bytes.size()) {
    error = std::string("cannot read ") + path + ": it changed or could not be read while reading";
    return nullptr;
  }
  CKorStlDataPtr data = Read(bytes.data(), bytes.size(), error);
  if (!data) error = std::string(path) + ": " + error;
  return data;
}
