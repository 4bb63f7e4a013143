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
  kTagPointer = 12,
  kTagIdLevel = 13,
  kTagLength = 14,
  kTagEndOfRecord = 15,
  kTagPosition = 16,
  kTagVector = 17,
  kTagTransform = 18,
};

constexpr size_t kMaxIdLength = 64;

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

void BinaryFile::WriteDoubles(unsigned char tag, const double* values, size_t count) {
  unsigned char bytes[1 + 13 * 8];
  bytes[0] = tag;
  for (size_t i = 0; i < count; ++i) {
    uint64_t bits = 0;
    std::memcpy(&bits, &values[i], sizeof bits);
    for (size_t b = 0; b < 8; ++b) bytes[1 + 8 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
  }
  write(bytes, 1 + 8 * count, false);
}

void BinaryFile::ReadDoubles(unsigned char tag, double* values, size_t count) {
  if (ReadTag() != tag) sys_error(SAVRES_BAD_DATA);
  unsigned char bytes[13 * 8];
  ReadExactly(bytes, 8 * count, false);
  for (size_t i = 0; i < count; ++i) {
    uint64_t bits = 0;
    for (size_t b = 0; b < 8; ++b) bits |= static_cast<uint64_t>(bytes[8 * i + b]) << (8 * b);
    std::memcpy(&values[i], &bits, sizeof bits);
  }
}

void BinaryFile::write_id_level(const char* name, int level) {
  const size_t length = name ? std::strlen(name) : 0;
  if (length == 0 || length > kMaxIdLength || level < 1 || level > 255) sys_error(SAVRES_BAD_DATA);
  unsigned char bytes[2 + kMaxIdLength + 1];
  bytes[0] = kTagIdLevel;
  bytes[1] = static_cast<unsigned char>(length);
  std::memcpy(bytes + 2, name, length);
  bytes[2 + length] = static_cast<unsigned char>(level);
  write(bytes, 3 + length, false);
}

void BinaryFile::read_id_level(std::string& name, int& level) {
  if (ReadTag() != kTagIdLevel) sys_error(SAVRES_BAD_DATA);
  unsigned char length = 0;
  ReadExactly(&length, 1, false);
  if (length == 0 || length > kMaxIdLength) sys_error(SAVRES_BAD_DATA);
  char text[kMaxIdLength];
  ReadExactly(text, length, false);
  name.assign(text, length);
  unsigned char byte = 0;
  ReadExactly(&byte, 1, false);
  level = byte;
  if (level == 0) sys_error(SAVRES_BAD_DATA);
}

void BinaryFile::write_pointer(int32_t index) { WriteValue(kTagPointer, static_cast<uint32_t>(index), 4); }

int32_t BinaryFile::read_pointer() {
  return static_cast<int32_t>(static_cast<uint32_t>(ReadValue(kTagPointer, 4)));
}

void BinaryFile::write_length(uint32_t length) { WriteValue(kTagLength, length, 4); }

uint32_t BinaryFile::read_length() { return static_cast<uint32_t>(ReadValue(kTagLength, 4)); }

void BinaryFile::write_end_of_record() { WriteValue(kTagEndOfRecord, 0, 0); }

bool BinaryFile::read_end_of_record() { return ReadTag() == kTagEndOfRecord; }

void BinaryFile::write_position(const double xyz[3]) { WriteDoubles(kTagPosition, xyz, 3); }

void BinaryFile::read_position(double xyz[3]) { ReadDoubles(kTagPosition, xyz, 3); }

void BinaryFile::write_vector(const double xyz[3]) { WriteDoubles(kTagVector, xyz, 3); }

void BinaryFile::read_vector(double xyz[3]) { ReadDoubles(kTagVector, xyz, 3); }

void BinaryFile::write_transform(const double values[13], unsigned flags) {
  WriteDoubles(kTagTransform, values, 13);
  const auto byte = static_cast<unsigned char>(flags);
  write(&byte, 1, false);
}

void BinaryFile::read_transform(double values[13], unsigned& flags) {
  ReadDoubles(kTagTransform, values, 13);
  unsigned char byte = 0;
  ReadExactly(&byte, 1, false);
  if (byte & ~(kTransformRotate | kTransformReflect | kTransformShear)) sys_error(SAVRES_BAD_DATA);
  flags = byte;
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

FilePosition SabFile::end_mark() {
  if (!m_file) return -1;
  const long here = std::ftell(m_file);
  if (here < 0 || std::fseek(m_file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(m_file);
  std::fseek(m_file, here, SEEK_SET);
  return static_cast<FilePosition>(end);
}
