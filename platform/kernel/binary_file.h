#pragma once
// The kernel's binary save form. BinaryFile turns typed values into tagged little-endian bytes and
// back, through write and read, which a derived class points at its medium; SabFile is the binary
// save file on a C file.
//
// Each value is one tag byte followed by its bytes: char (1), short (2), long (4), float (4),
// double (8), string (32-bit length, then the bytes); a logical is a tag alone.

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

  // The bytes of the file. swap is set for the bytes of a number, which are little-endian here.
  virtual void write(const void* data, size_t length, bool swap) = 0;
  // The number of bytes read; fewer than length only at the end of the file.
  virtual size_t read(void* buffer, size_t length, bool swap) = 0;

 private:
  void WriteValue(unsigned char tag, uint64_t bits, size_t size);
  uint64_t ReadValue(unsigned char tag, size_t size);
  unsigned char ReadTag();
  void ReadExactly(void* buffer, size_t length, bool swap);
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

 protected:
  FILE* m_file;
};
