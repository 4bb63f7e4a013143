#include "foundation/config/basic_colors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/tests/config_test_env.h"

namespace {

constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

// "RootCad" names <root>/cad, which holds dat/ColorsDefaults.dat when a test writes one.
class BasicColorsTest : public kortest::ConfigEnv {
 protected:
  void SetUp() override {
    ConfigEnv::SetUp();
    std::filesystem::create_directories(root / "cad" / "dat");
  }
  void SetRootCad() { SetValue(HKEY_LOCAL_MACHINE, u"RootCad", win::ToUtf16((root / "cad").string())); }
  void WriteColors(const std::string& text) { WriteFile(root / "cad" / "dat" / "ColorsDefaults.dat", text); }
};

}  // namespace

TEST_F(BasicColorsTest, BuiltInColorsWithoutValueOrFile) {
  CDsBasicColorsStorage withoutValue;
  SetRootCad();  // a value, but no file
  CDsBasicColorsStorage withoutFile;
  for (const CDsBasicColorsStorage* colors : {&withoutValue, &withoutFile}) {
    EXPECT_EQ(colors->GetColorsCount(), 16);
    EXPECT_EQ(colors->GetColor(0), 255u);
    EXPECT_EQ(colors->GetColor(7), 0u);
    EXPECT_EQ(colors->GetColor(8), Rgb(155, 180, 230));
    EXPECT_EQ(colors->GetColor(15), Rgb(140, 140, 56));
    EXPECT_EQ(colors->GetColor(16), 0u);
    EXPECT_EQ(colors->GetColor(-1), 0u);
  }
}

TEST_F(BasicColorsTest, ColorsFileLines) {
  SetRootCad();
  struct Case {
    const char* line;
    COLORREF color;
  } cases[] = {
      {"255 000 128", 8388863u},
      {"255 128 064", Rgb(255, 128, 64)},
      {"300 000 000", Rgb(44, 0, 0)},          // low 8 bits only
      {"1000 128 064", Rgb(100, 12, 64)},      // fixed columns misread a four-digit number
      {"abc def ghi", 0u},
      {"12 34 56", Rgb(12, 4, 56)},            // short numbers shift the columns
      {"7", Rgb(7, 0, 7)},
      {"", 0u},
      {"010 020 030\r", Rgb(10, 20, 30)},      // CR LF line end
  };
  std::string text;
  for (const Case& c : cases) text += std::string(c.line) + "\n";
  WriteColors(text);

  CDsBasicColorsStorage colors;
  int index = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(colors.GetColor(index), c.color) << "line \"" << c.line << "\"";
    ++index;
  }
  for (; index < 16; ++index) EXPECT_EQ(colors.GetColor(index), 0u) << index;  // missing lines are black
}

TEST_F(BasicColorsTest, InstanceReadsTheFileOnce) {
  SetRootCad();
  WriteColors("001 002 003\n");
  CDsBasicColorsStorage& colors = CDsBasicColorsStorage::GetInstance();
  EXPECT_EQ(colors.GetColor(0), Rgb(1, 2, 3));
  WriteColors("009 009 009\n");
  EXPECT_EQ(&CDsBasicColorsStorage::GetInstance(), &colors);
  EXPECT_EQ(CDsBasicColorsStorage::GetInstance().GetColor(0), Rgb(1, 2, 3));
}

TEST(DsFlagsTest, SetResetGet) {
  CDsFlags flags(5);
  EXPECT_TRUE(flags.Get(4));
  EXPECT_FALSE(flags.Get(2));
  EXPECT_TRUE(flags.Get(6));  // any bit of the mask
  flags.Reset(1);
  EXPECT_TRUE(flags.Get(4));
  EXPECT_FALSE(flags.Get(0xFFFB));  // the word is 4
  flags.Set(0x8000);
  EXPECT_TRUE(flags.Get(0x8000));
  EXPECT_FALSE(CDsFlags().Get(0xFFFF));
}
