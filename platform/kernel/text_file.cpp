#include "platform/kernel/text_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/kernel_errors.h"

namespace {
// No number or word of the form is longer; a longer one is damage.
constexpr size_t kMaxWord = 64;
constexpr size_t kStringPiece = 0x10000;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* WordOr(const char* word, const char* fallback) { return word ? word : fallback; }
}  // namespace

SatFile::~SatFile() = default;

FILE* SatFile::File() const {
  if (!m_file) sys_error(SAVRES_NO_FILE);
  return m_file;
}

void SatFile::WriteWord(const char* word) {
  FILE* file = File();
  if (std::fputs(word, file) < 0 || std::fputc(' ', file) == EOF) sys_error(SAVRES_WRITE_FAILED);
}

std::string SatFile::ReadWord(bool* atEnd) {
  FILE* file = File();
  int c = std::fgetc(file);
  while (IsBlank(c)) c = std::fgetc(file);
  if (c == EOF) sys_error(SAVRES_UNEXPECTED_END);
  std::string word;
  while (c != EOF && !IsBlank(c)) {
    if (word.size() == kMaxWord) sys_error(SAVRES_BAD_DATA);
    word += static_cast<char>(c);
    c = std::fgetc(file);
  }
  if (atEnd) *atEnd = c == EOF;
  return word;
}

int64_t SatFile::ReadInteger(int64_t low, int64_t high) {
  const std::string word = ReadWord();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(word.c_str(), &end, 10);
  if (end == word.c_str() || *end || errno == ERANGE || value < low || value > high) sys_error(SAVRES_BAD_DATA);
  return value;
}

double SatFile::ReadReal() {
  const std::string word = ReadWord();
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end) sys_error(SAVRES_BAD_DATA);
  return value;
}

void SatFile::write_char(char value) { write_long(static_cast<unsigned char>(value)); }

void SatFile::write_short(int16_t value) { write_long(value); }

void SatFile::write_long(int32_t value) {
  char word[16];
  std::snprintf(word, sizeof word, "%d", static_cast<int>(value));
  WriteWord(word);
}

void SatFile::write_float(float value) {
  char word[40];
  std::snprintf(word, sizeof word, "%.9g", static_cast<double>(value));
  WriteWord(word);
}

void SatFile::write_double(double value) {
  char word[40];
  std::snprintf(word, sizeof word, "%.17g", value);
  WriteWord(word);
}

void SatFile::write_string(const char* text, size_t length) {
  char word[24];
  std::snprintf(word, sizeof word, "@%zu", length);
  WriteWord(word);
  FILE* file = File();
  if ((length && std::fwrite(text, 1, length, file) != length) || std::fputc(' ', file) == EOF)
    sys_error(SAVRES_WRITE_FAILED);
}

void SatFile::write_logical(bool value, const char* falseWord, const char* trueWord) {
  WriteWord(value ? WordOr(trueWord, "T") : WordOr(falseWord, "F"));
}

char SatFile::read_char() { return static_cast<char>(ReadInteger(0, 255)); }

int16_t SatFile::read_short() { return static_cast<int16_t>(ReadInteger(INT16_MIN, INT16_MAX)); }

int32_t SatFile::read_long() { return static_cast<int32_t>(ReadInteger(INT32_MIN, INT32_MAX)); }

float SatFile::read_float() { return static_cast<float>(ReadReal()); }

double SatFile::read_double() { return ReadReal(); }

std::string SatFile::read_string() {
  // ReadWord takes the one blank between the length and the bytes.
  bool atEnd = false;
  const std::string word = ReadWord(&atEnd);
  if (atEnd) sys_error(SAVRES_UNEXPECTED_END);
  if (word.size() < 2 || word[0] != '@' || word[1] == '-' || word[1] == '+') sys_error(SAVRES_BAD_DATA);
  char* end = nullptr;
  errno = 0;
  const unsigned long long length = std::strtoull(word.c_str() + 1, &end, 10);
  if (*end || errno == ERANGE || length > INT32_MAX) sys_error(SAVRES_BAD_DATA);
  FILE* file = File();
  std::string text;
  size_t left = static_cast<size_t>(length);
  while (left) {
    const size_t piece = left < kStringPiece ? left : kStringPiece;
    const size_t at = text.size();
    text.resize(at + piece);
    if (std::fread(text.data() + at, 1, piece, file) != piece) sys_error(SAVRES_UNEXPECTED_END);
    left -= piece;
  }
  return text;
}

bool SatFile::read_logical(const char* falseWord, const char* trueWord) {
  const std::string word = ReadWord();
  if (word == WordOr(trueWord, "T")) return true;
  if (word == WordOr(falseWord, "F")) return false;
  sys_error(SAVRES_BAD_DATA);
}

FilePosition SatFile::set_mark() { return static_cast<FilePosition>(std::ftell(File())); }

FilePosition SatFile::goto_mark(FilePosition mark) {
  FILE* file = File();
  std::fseek(file, mark, SEEK_SET);
  return static_cast<FilePosition>(std::ftell(file));
}
