#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "post/engine/language/distribution_post.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

using kvotest::errors;

class DistributionPost : public kvotest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    set_post_dir(root.c_str());
  }
  // The lines of a distribution post, unscrambled, each with its line feed.
  static std::vector<std::string> unscrambled_lines(const std::string& file) {
    std::vector<std::string> lines;
    scrambler_reset();
    size_t start = 1;
    while (start < file.size()) {
      size_t end = file.find('\n', start);
      std::string line = file.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
      scramble_line(line.data(), 0);
      lines.push_back(line);
      start += line.size();
    }
    return lines;
  }
};

TEST_F(DistributionPost, LinesArePaddedAndScrambled) {
  std::string long_line(120, 'L');
  write("m.ex2", "FORMAT (REAL) A;\n\tB = 1;\n" + long_line + "\nlast line without feed");
  ASSERT_EQ(write_distribution_post("m.ex2", "m.dx2"), 1);
  std::string file = read((root / "m.dx2").string());
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file[0], 27);
  EXPECT_EQ(file.size(), 1u + 81 + 81 + 121 + 81);
  EXPECT_EQ(file.find("FORMAT"), std::string::npos);

  std::vector<std::string> lines = unscrambled_lines(file);
  std::vector<std::string> expected = {
      "FORMAT (REAL) A;" + std::string(64, ' ') + "\n",
      "\tB = 1;" + std::string(73, ' ') + "\n",
      long_line + "\n",
      "last line without feed" + std::string(58, ' ') + "\n",
  };
  EXPECT_EQ(lines, expected);
}

// A distribution post given as the source (kept as fuzz corpus) is compiled from the text it
// unscrambles to, and that text is what the new post holds: the same bytes, as its lines are
// padded already. Scrambled once more, it would no longer load.
TEST_F(DistributionPost, AScrambledSourceIsWrittenAsItsText) {
  const std::filesystem::path source =
      std::filesystem::path(KOR_TEST_SOURCE_DIR).parent_path() / "fuzz" / "post_source" / "SCRAMBLED_SOURCE.ex2";
  const std::string scrambled = read(source.string());
  ASSERT_EQ(scrambled[0], 27);
  write("s.ex2", scrambled);
  ASSERT_EQ(write_distribution_post("s.ex2", "s.dx2"), 1);
  EXPECT_EQ(read((root / "s.dx2").string()), scrambled);
}

TEST_F(DistributionPost, ControlAndHighBytesPassUnchanged) {
  std::string line = "a\tb\x01\x1e\xC3\xA9\x7F\x1F z";
  write("c.ex2", line + "\n");
  ASSERT_EQ(write_distribution_post("c.ex2", "c.dx2"), 1);
  std::string file = read((root / "c.dx2").string());
  for (size_t i = 0; i < line.size(); ++i) {
    unsigned char in = static_cast<unsigned char>(line[i]);
    unsigned char out = static_cast<unsigned char>(file[1 + i]);
    if (in < 31 || in >= 128)
      EXPECT_EQ(out, in) << i;
    else
      EXPECT_TRUE(out >= 31 && out <= 127) << i;  // printable stays printable
  }
  EXPECT_EQ(file.back(), '\n');
}

TEST_F(DistributionPost, TheKeyRunsOnOverUnchangedBytes) {
  // The key advances for a tab as for any byte: the third byte is scrambled alike after "\tx"
  // and after "yx".
  char with_tab[] = "\txQ";
  char without[] = "yxQ";
  scrambler_reset();
  scramble_line(with_tab, 1);
  scrambler_reset();
  scramble_line(without, 1);
  EXPECT_EQ(with_tab[2], without[2]);
  EXPECT_EQ(with_tab[0], '\t');

  // The register runs on across lines: the same line scrambles differently the second time.
  char first[] = "same line";
  char second[] = "same line";
  scrambler_reset();
  scramble_line(first, 1);
  scramble_line(second, 1);
  EXPECT_NE(std::string(first), std::string(second));
}

TEST_F(DistributionPost, EveryPrintableCharacterRoundTrips) {
  std::string all;
  for (int c = 31; c < 128; ++c) all += static_cast<char>(c);
  for (int round = 0; round < 4; ++round) {
    std::string text = all;
    scrambler_reset();
    scrambler_step(round * 8);
    scramble_line(text.data(), 1);
    scrambler_reset();
    scrambler_step(round * 8);
    scramble_line(text.data(), 0);
    EXPECT_EQ(text, all);
  }
}

TEST_F(DistributionPost, TheConstantsAreFixed) {
  // Posts written once must stay readable: this is the start of the key stream for ever.
  scrambler_reset();
  std::string keys;
  for (int i = 0; i < 16; ++i) {
    keys += std::to_string(scrambler_key()) + " ";
    scrambler_step(8);
  }
  EXPECT_EQ(keys, "19 30 1 18 8 31 20 23 8 9 14 21 10 16 9 11 ");
}

TEST_F(DistributionPost, OpenFailuresAreTheFirstError) {
  EXPECT_EQ(write_distribution_post("none.ex2", "none.dx2"), 0);
  EXPECT_FALSE(std::filesystem::exists(root / "none.dx2"));
  flush_error();
  write("s.ex2", "A\n");
  std::filesystem::create_directory(root / "dir.dx2");
  EXPECT_EQ(write_distribution_post("s.ex2", "dir.dx2"), 0);
  flush_error();
  ASSERT_EQ(errors().size(), 2u);
  EXPECT_NE(errors()[0].find("msg 1178"), std::string::npos);
  EXPECT_NE(errors()[1].find("msg 1179"), std::string::npos);
}

}  // namespace
