#pragma once
// SatFile: the kernel's text save form on a C file, which stays the caller's. Values are written
// as words followed by a blank: numbers in decimal (doubles with 17 significant digits, so they
// read back exactly), a logical as the word the caller names, a string as "@<length> " and its
// bytes. The parts of entity records: an identifier and level as the name and the level, a
// pointer as "&<index>", a length as "=" and ten digits, the end of a record as ";", a position,
// vector or transform as "p", "v" or "t" and its numbers. Without a file every read and write
// raises SAVRES_NO_FILE.

#include <cstdio>

#include "platform/kernel/file_interface.h"

class SatFile : public FileInterface {
 public:
  explicit SatFile(FILE* file = nullptr) : m_file(file) {}
  SatFile(const SatFile&) = default;
  SatFile& operator=(const SatFile&) = default;
  ~SatFile() override;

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

  FilePosition set_mark() override;
  FilePosition goto_mark(FilePosition mark) override;
  // -1 without a file.
  FilePosition end_mark() override;

 protected:
  FILE* m_file;

 private:
  FILE* File() const;
  void WriteWord(const char* word);
  // The next word, without the blank that ends it; a word that the end of the file ends raises
  // SAVRES_UNEXPECTED_END.
  std::string ReadWord();
  int64_t ReadInteger(int64_t low, int64_t high);
  int64_t ParseInteger(const std::string& word, size_t from, int64_t low, int64_t high);
  double ReadReal();
  void ExpectWord(const char* word);
};
