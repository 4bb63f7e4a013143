// Binary and text save files: typed values and marks read back, damaged files raise the kernel's
// errors, and the current save file carries strings.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

#include "platform/kernel/binary_file.h"
#include "platform/kernel/kernel_errors.h"
#include "platform/kernel/text_file.h"

namespace {

using namespace std::string_literals;

struct Form {
  const char* name;
  std::function<std::unique_ptr<FileInterface>(FILE*)> make;
};

void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

const Form kForms[] = {
    {"binary", [](FILE* f) { return std::unique_ptr<FileInterface>(new SabFile(f)); }},
    {"text", [](FILE* f) { return std::unique_ptr<FileInterface>(new SatFile(f)); }},
};

struct TmpFile {
  FILE* f = std::tmpfile();
  ~TmpFile() {
    if (f) std::fclose(f);
  }
  std::string Bytes() const {
    std::string bytes;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) bytes += static_cast<char>(c);
    return bytes;
  }
  void Fill(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
  }
};

err_mess_type ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const kernel_error& e) {
    return e.error_number();
  }
  return 0;
}

class SaveFileForms : public ::testing::TestWithParam<Form> {};

const double kDoubles[] = {0.1, -1e-300, 5e-324, 1.0 / 3.0, 123456789.125, -std::numeric_limits<double>::infinity()};
const std::string kStrings[] = {""s, "plain"s, "with blanks\tand\nbreaks"s, "zero\0byte"s, "@12 lookalike"s};

TEST_P(SaveFileForms, ValuesAndMarksReadBack) {
  TmpFile tmp;
  ASSERT_NE(tmp.f, nullptr);
  auto file = GetParam().make(tmp.f);
  FilePosition mark = -1;
  file->write_char('\xff');
  file->write_short(INT16_MIN);
  file->write_long(INT32_MIN);
  file->write_long(INT32_MAX);
  file->write_float(0.1f);
  for (double d : kDoubles) file->write_double(d);
  mark = file->set_mark();
  for (const std::string& s : kStrings) file->write_string(s.data(), s.size());
  file->write_logical(true, "forward", "reversed");
  file->write_logical(false, "forward", "reversed");
  file->write_long(7);

  EXPECT_EQ(file->goto_mark(0), 0);
  EXPECT_EQ(file->read_char(), '\xff');
  EXPECT_EQ(file->read_short(), INT16_MIN);
  EXPECT_EQ(file->read_long(), INT32_MIN);
  EXPECT_EQ(file->read_long(), INT32_MAX);
  EXPECT_EQ(file->read_float(), 0.1f);
  for (double d : kDoubles) EXPECT_EQ(file->read_double(), d);
  EXPECT_EQ(file->set_mark(), mark);
  // Back to the mark once more after reading on past it.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(file->goto_mark(mark), mark);
    for (const std::string& s : kStrings) EXPECT_EQ(file->read_string(), s);
  }
  EXPECT_TRUE(file->read_logical("forward", "reversed"));
  EXPECT_FALSE(file->read_logical("forward", "reversed"));
  EXPECT_EQ(file->read_long(), 7);
  EXPECT_EQ(ErrorOf([&] { file->read_long(); }), SAVRES_UNEXPECTED_END);
}

TEST_P(SaveFileForms, CutAnywhereRaisesEndOfFile) {
  TmpFile whole;
  {
    auto file = GetParam().make(whole.f);
    file->write_double(2.5);
    file->write_string("abc", 3);
  }
  const std::string bytes = whole.Bytes();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    TmpFile part;
    part.Fill(bytes.substr(0, cut));
    auto file = GetParam().make(part.f);
    EXPECT_EQ(ErrorOf([&] {
                file->read_double();
                file->read_string();
              }),
              SAVRES_UNEXPECTED_END);
  }
}

TEST_P(SaveFileForms, WrongTypeAndMissingFileRaiseErrors) {
  TmpFile tmp;
  auto file = GetParam().make(tmp.f);
  file->write_long(5);
  file->write_logical(true, "F", "T");
  file->goto_mark(0);
  EXPECT_EQ(ErrorOf([&] { file->read_string(); }), SAVRES_BAD_DATA);
  file->goto_mark(0);
  EXPECT_EQ(ErrorOf([&] { file->read_logical("F", "T"); }), SAVRES_BAD_DATA);

  auto none = GetParam().make(nullptr);
  EXPECT_EQ(ErrorOf([&] { none->write_long(1); }), SAVRES_NO_FILE);
  EXPECT_EQ(ErrorOf([&] { none->read_long(); }), SAVRES_NO_FILE);
  EXPECT_EQ(ErrorOf([&] { none->set_mark(); }), SAVRES_NO_FILE);
}

INSTANTIATE_TEST_SUITE_P(Forms, SaveFileForms, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged length asks for more than the file holds: an error, not an allocation of that size.
TEST(SaveFileDamage, HugeStringLengthRaisesEndOfFile) {
  for (const std::string& bytes : {"\x07\xff\xff\xff\x7f" "abc"s, "@2147483647 abc"s}) {
    TmpFile tmp;
    tmp.Fill(bytes);
    std::unique_ptr<FileInterface> file;
    if (bytes[0] == '@')
      file = std::make_unique<SatFile>(tmp.f);
    else
      file = std::make_unique<SabFile>(tmp.f);
    EXPECT_EQ(ErrorOf([&] { file->read_string(); }), SAVRES_UNEXPECTED_END);
  }
  TmpFile negative;
  negative.Fill("\x07\xff\xff\xff\xff"s);
  SabFile file(negative.f);
  EXPECT_EQ(ErrorOf([&] { file.read_string(); }), SAVRES_BAD_DATA);
}

TEST(CurrentSaveFile, StringsGoToTheCurrentFile) {
  EXPECT_EQ(get_savres_file_interface(), nullptr);
  EXPECT_EQ(ErrorOf([] { write_string("x"); }), SAVRES_NO_FILE);

  TmpFile tmp;
  SabFile file(tmp.f);
  EXPECT_EQ(set_savres_file_interface(&file), nullptr);
  write_string("NOP");
  write_string(std::string("a\0b", 3));
  file.goto_mark(0);
  int length = -1;
  EXPECT_EQ(read_string(length), "NOP");
  EXPECT_EQ(length, 3);
  EXPECT_EQ(read_string(length), std::string("a\0b", 3));
  EXPECT_EQ(set_savres_file_interface(nullptr), &file);
  EXPECT_EQ(ErrorOf([&] { read_string(length); }), SAVRES_NO_FILE);
}

}  // namespace
