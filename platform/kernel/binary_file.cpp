#include "platform/kernel/binary_file.h"

#include <cstring>

#include "platform/kernel/kernel_errors.h"

namespace {
enum : unsigned char {
  kTagChar = 2,
  kTagShort = 3,
  kTagLong = 4,
  kTagFloat = 5,
  kTagDouble = 6,
  kTagString = 7,
  kTagFalse = 10,
  kTagTrue = 11,
};

// Strings are read in pieces, so that a damaged length cannot ask for more memory than the file
// actually holds.
constexpr size_t kStringPiece = 0x10000;
}  // namespace

BinaryFile::~BinaryFile() = default;

void BinaryFile::WriteValue(unsigned char tag, uint64_t bits, size_t size) {
  unsigned char bytes[9];
  bytes[0] = tag;
  for (size_t i = 0; i < size; ++i) bytes[1 + i] = static_cast<unsigned char>(bits >> (8 * i));
  write(bytes, 1, false);
  if (size) write(bytes + 1, size, true);
}

unsigned char BinaryFile::ReadTag() {
  unsigned char tag = 0;
  ReadExactly(&tag, 1, false);
  return tag;
}

void BinaryFile::ReadExactly(void* buffer, size_t length, bool swap) {
  if (read(buffer, length, swap) != length) sys_error(SAVRES_UNEXPECTED_END);
}

uint64_t BinaryFile::ReadValue(unsigned char tag, size_t size) {
  if (ReadTag() != tag) sys_error(SAVRES_BAD_DATA);
  unsigned char bytes[8] = {};
  ReadExactly(bytes, size, true);
  uint64_t bits = 0;
  for (size_t i = 0; i < size; ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return bits;
}

void BinaryFile::write_char(char value) { WriteValue(kTagChar, static_cast<unsigned char>(value), 1); }

void BinaryFile::write_short(int16_t value) { WriteValue(kTagShort, static_cast<uint16_t>(value), 2); }

void BinaryFile::write_long(int32_t value) { WriteValue(kTagLong, static_cast<uint32_t>(value), 4); }

void BinaryFile::write_float(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  WriteValue(kTagFloat, bits, 4);
}

void BinaryFile::write_double(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  WriteValue(kTagDouble, bits, 8);
}

void BinaryFile::write_string(const char* text, size_t length) {
  if (length > INT32_MAX) sys_error(SAVRES_BAD_DATA);
  WriteValue(kTagString, static_cast<uint32_t>(length), 4);
  if (length) write(text, length, false);
}

void BinaryFile::write_logical(bool value, const char*, const char*) {
  WriteValue(value ? kTagTrue : kTagFalse, 0, 0);
}

char BinaryFile::read_char() { return static_cast<char>(ReadValue(kTagChar, 1)); }

int16_t BinaryFile::read_short() { return static_cast<int16_t>(static_cast<uint16_t>(ReadValue(kTagShort, 2))); }

int32_t BinaryFile::read_long() { return static_cast<int32_t>(static_cast<uint32_t>(ReadValue(kTagLong, 4))); }

float BinaryFile::read_float() {
  const auto bits = static_cast<uint32_t>(ReadValue(kTagFloat, 4));
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double BinaryFile::read_double() {
  const uint64_t bits = ReadValue(kTagDouble, 8);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string BinaryFile::read_string() {
  const auto length = static_cast<int32_t>(static_cast<uint32_t>(ReadValue(kTagString, 4)));
  if (length < 0) sys_error(SAVRES_BAD_DATA);
  std::string text;
  size_t left = static_cast<size_t>(length);
  while (left) {
    const size_t piece = left < kStringPiece ? left : kStringPiece;
    const size_t at = text.size();
    text.resize(at + piece);
    ReadExactly(text.data() + at, piece, false);
    left -= piece;
  }
  return text;
}

bool BinaryFile::read_logical(const char*, const char*) {
  const unsigned char tag = ReadTag();
  if (tag != kTagFalse && tag != kTagTrue) sys_error(SAVRES_BAD_DATA);
  return tag == kTagTrue;
}

SabFile::~SabFile() = default;

void SabFile::write(const void* data, size_t length, bool) {
  if (!m_file) sys_error(SAVRES_NO_FILE);
  if (std::fwrite(data, 1, length, m_file) != length) sys_error(SAVRES_WRITE_FAILED);
}

size_t SabFile::read(void* buffer, size_t length, bool) {
  if (!m_file) sys_error(SAVRES_NO_FILE);
  return std::fread(buffer, 1, length, m_file);
}

FilePosition SabFile::set_mark() {
  if (!m_file) sys_error(SAVRES_NO_FILE);
  return static_cast<FilePosition>(std::ftell(m_file));
}

FilePosition SabFile::goto_mark(FilePosition mark) {
  if (!m_file) sys_error(SAVRES_NO_FILE);
  std::fseek(m_file, mark, SEEK_SET);
  return static_cast<FilePosition>(std::ftell(m_file));
}
