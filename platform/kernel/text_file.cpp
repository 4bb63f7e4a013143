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

std::string SatFile::ReadWord() {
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
  // Every word is written with a blank after it: a word that the end of the file ends was cut.
  if (c == EOF) sys_error(SAVRES_UNEXPECTED_END);
  return word;
}

int64_t SatFile::ReadInteger(int64_t low, int64_t high) { return ParseInteger(ReadWord(), 0, low, high); }

int64_t SatFile::ParseInteger(const std::string& word, size_t from, int64_t low, int64_t high) {
  const char* start = word.c_str() + from;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(start, &end, 10);
  if (end == start || *end || errno == ERANGE || value < low || value > high) sys_error(SAVRES_BAD_DATA);
  return value;
}

void SatFile::ExpectWord(const char* word) {
  if (ReadWord() != word) sys_error(SAVRES_BAD_DATA);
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
  const std::string word = ReadWord();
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
  // The blank after the bytes belongs to the string, so that the reader stands where the writer
  // stood after it.
  const int c = std::fgetc(file);
  if (c == EOF) sys_error(SAVRES_UNEXPECTED_END);
  if (!IsBlank(c)) std::ungetc(c, file);
  return text;
}

bool SatFile::read_logical(const char* falseWord, const char* trueWord) {
  const std::string word = ReadWord();
  if (word == WordOr(trueWord, "T")) return true;
  if (word == WordOr(falseWord, "F")) return false;
  sys_error(SAVRES_BAD_DATA);
}

void SatFile::write_id_level(const char* name, int level) {
  const size_t length = name ? std::strlen(name) : 0;
  if (length == 0 || length > 64 || level < 1 || level > 255) sys_error(SAVRES_BAD_DATA);
  for (size_t i = 0; i < length; ++i)
    if (IsBlank(static_cast<unsigned char>(name[i]))) sys_error(SAVRES_BAD_DATA);
  WriteWord(name);
  write_long(level);
}

void SatFile::read_id_level(std::string& name, int& level) {
  name = ReadWord();
  level = static_cast<int>(ReadInteger(1, 255));
}

void SatFile::write_pointer(int32_t index) {
  char word[16];
  std::snprintf(word, sizeof word, "&%d", static_cast<int>(index));
  WriteWord(word);
}

int32_t SatFile::read_pointer() {
  const std::string word = ReadWord();
  if (word.size() < 2 || word[0] != '&') sys_error(SAVRES_BAD_DATA);
  return static_cast<int32_t>(ParseInteger(word, 1, INT32_MIN, INT32_MAX));
}

void SatFile::write_length(uint32_t length) {
  char word[16];
  std::snprintf(word, sizeof word, "=%010u", static_cast<unsigned>(length));
  WriteWord(word);
}

uint32_t SatFile::read_length() {
  const std::string word = ReadWord();
  if (word.size() != 11 || word[0] != '=') sys_error(SAVRES_BAD_DATA);
  for (size_t i = 1; i < word.size(); ++i)
    if (word[i] < '0' || word[i] > '9') sys_error(SAVRES_BAD_DATA);
  return static_cast<uint32_t>(ParseInteger(word, 1, 0, UINT32_MAX));
}

void SatFile::write_end_of_record() { WriteWord(";"); }

bool SatFile::read_end_of_record() { return ReadWord() == ";"; }

void SatFile::write_position(const double xyz[3]) {
  WriteWord("p");
  for (int i = 0; i < 3; ++i) SatFile::write_double(xyz[i]);
}

void SatFile::read_position(double xyz[3]) {
  ExpectWord("p");
  for (int i = 0; i < 3; ++i) xyz[i] = ReadReal();
}

void SatFile::write_vector(const double xyz[3]) {
  WriteWord("v");
  for (int i = 0; i < 3; ++i) SatFile::write_double(xyz[i]);
}

void SatFile::read_vector(double xyz[3]) {
  ExpectWord("v");
  for (int i = 0; i < 3; ++i) xyz[i] = ReadReal();
}

void SatFile::write_transform(const double values[13], unsigned flags) {
  WriteWord("t");
  for (int i = 0; i < 13; ++i) SatFile::write_double(values[i]);
  write_long(static_cast<int32_t>(flags));
}

void SatFile::read_transform(double values[13], unsigned& flags) {
  ExpectWord("t");
  for (int i = 0; i < 13; ++i) values[i] = ReadReal();
  flags = static_cast<unsigned>(ReadInteger(0, kTransformRotate | kTransformReflect | kTransformShear));
}

FilePosition SatFile::end_mark() {
  if (!m_file) return -1;
  const long here = std::ftell(m_file);
  if (here < 0 || std::fseek(m_file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(m_file);
  std::fseek(m_file, here, SEEK_SET);
  return static_cast<FilePosition>(end);
}

FilePosition SatFile::set_mark() { return static_cast<FilePosition>(std::ftell(File())); }

FilePosition SatFile::goto_mark(FilePosition mark) {
  FILE* file = File();
  std::fseek(file, mark, SEEK_SET);
  return static_cast<FilePosition>(std::ftell(file));
}
