#pragma once
// The kernel's binary save form. BinaryFile turns typed values into tagged little-endian bytes and
// back, through write and read, which a derived class points at its medium; SabFile is the binary
// save file on a C file.
//
// Each value is one tag byte followed by its bytes: char (1), short (2), long (4), float (4),
// double (8), string (32-bit length, then the bytes); a logical is a tag alone. The parts of
// entity records: pointer (32-bit index), identifier and level (8-bit name length, the name,
// 8-bit level), length (32-bit), end of record (a tag alone), position and vector (3 doubles),
// transform (13 doubles and a flags byte). docs/kernel-save-format.md lists the tags.

#include <cstdio>

#include "platform/kernel/file_interface.h"

class BinaryFile : public FileInterface {
 public:
  BinaryFile() = default;
  BinaryFile(const BinaryFile&) = default;
  BinaryFile& operator=(const BinaryFile&) = default;
  ~BinaryFile() override;

  void write_char(char value) override;
  void write_short(int16_t value) override;
  void write_long(int32_t value) override;
  void write_float(float value) override;
  void write_double(double value) override;
  void write_string(const char* text, size_t length) override;
  void write_logical(bool value, const char* falseWord, const char* trueWord) override;

  char read_char() override;
  int16_t read_short() override;
  int32_t read_long() override;
  float read_float() override;
  double read_double() override;
  std::string read_string() override;
  bool read_logical(const char* falseWord, const char* trueWord) override;

  void write_id_level(const char* name, int level) override;
  void read_id_level(std::string& name, int& level) override;
  void write_pointer(int32_t index) override;
  int32_t read_pointer() override;
  void write_length(uint32_t length) override;
  uint32_t read_length() override;
  void write_end_of_record() override;
  bool read_end_of_record() override;
  void write_position(const double xyz[3]) override;
  void read_position(double xyz[3]) override;
  void write_vector(const double xyz[3]) override;
  void read_vector(double xyz[3]) override;
  void write_transform(const double values[13], unsigned flags) override;
  void read_transform(double values[13], unsigned& flags) override;

  // The bytes of the file. swap is set for the bytes of a number, which are little-endian here.
  virtual void write(const void* data, size_t length, bool swap) = 0;
  // The number of bytes read; fewer than length only at the end of the file.
  virtual size_t read(void* buffer, size_t length, bool swap) = 0;

 private:
  void WriteValue(unsigned char tag, uint64_t bits, size_t size);
  uint64_t ReadValue(unsigned char tag, size_t size);
  unsigned char ReadTag();
  void ReadExactly(void* buffer, size_t length, bool swap);
  void WriteDoubles(unsigned char tag, const double* values, size_t count);
  void ReadDoubles(unsigned char tag, double* values, size_t count);
};

// The binary save file on a C file, which stays the caller's. Without a file every read and write
// raises SAVRES_NO_FILE.
class SabFile : public BinaryFile {
 public:
  explicit SabFile(FILE* file = nullptr) : m_file(file) {}
  SabFile(const SabFile&) = default;
  SabFile& operator=(const SabFile&) = default;
  ~SabFile() override;

  void write(const void* data, size_t length, bool swap) override;
  size_t read(void* buffer, size_t length, bool swap) override;
  FilePosition set_mark() override;
  FilePosition goto_mark(FilePosition mark) override;
  // -1 without a file.
  FilePosition end_mark() override;

 protected:
  FILE* m_file;
};
