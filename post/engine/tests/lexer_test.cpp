#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "post/engine/language/distribution_post.h"
#include "post/engine/language/lexer.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

using kvotest::errors;

struct Token {
  int32_t code;
  std::string text;  // token text, or the integer value of integer and character tokens
  int32_t line;
  bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Token& t) {
  return out << "{" << t.code << ",\"" << t.text << "\"," << t.line << "}";
}

class Lexer : public kvotest::EngineTest {
 protected:
  // Every token of a file, with the line it was consumed on; stops after an error token.
  std::vector<Token> tokens(const std::string& path) {
    std::vector<Token> out;
    if (!lexer_start_file(path.c_str())) return out;
    for (;;) {
      int32_t code = lexer_current_token();
      if (code == TOKEN_EOF) break;
      std::string text;
      if (code == TOKEN_STRING || code == TOKEN_IDENTIFIER || code == TOKEN_LABEL)
        text = lexer_text();
      else if (code == TOKEN_INTEGER || code == TOKEN_CHARACTER || code == TOKEN_CONTROL)
        text = std::to_string(lexer_int_value());
      else if (code == TOKEN_REAL)
        text = std::to_string(lexer_real_value());
      lexer_advance();
      out.push_back({code, text, lexer_saved_line_number()});
      if (code == TOKEN_NONE) break;
    }
    return out;
  }
  std::vector<int32_t> codes(const std::string& source) {
    std::vector<int32_t> out;
    for (const Token& t : tokens(write("src.ex2", source))) out.push_back(t.code);
    return out;
  }
  // The message of the first error of a one-line source, or empty.
  std::string first_error(const std::string& source) {
    clear_errors();
    errors().clear();
    tokens(write("src.ex2", source));
    flush_error();
    if (errors().empty()) return "";
    std::string e = errors()[0];
    return e.substr(e.rfind('|') + 1);
  }
};

TEST_F(Lexer, TokenCodes) {
  struct Case {
    const char* source;
    std::vector<int32_t> codes;
  } cases[] = {
      {"A<=B", {82, 100, 82}},
      {"A< =B", {82, 99, 107, 82}},
      {"x_mod_y", {82}},
      {"x _MOD_ y", {82, 96, 82}},
      {"PRINT10 PRINT11", {34, 82}},
      {"END_IF;", {18, 88}},
      {"IFX SIN_X sin(x)", {82, 82, 108, 89, 82, 90}},
      {"2**3*4", {79, 93, 79, 94, 79}},
      {"a!=b&&c||d==e>=f>g", {82, 104, 82, 105, 82, 106, 82, 103, 82, 102, 82, 101, 82}},
      {"5. .5 3.25 7", {80, 80, 80, 79}},
      {"X = -1 // a comment", {82, 107, 98, 79}},
      {"\"\" \"a b\"", {81, 81}},
      {"# @", {83, 83}},
      {"true_ Yes_ pi", {303, 303, 302}},
      {"  * 2", {94, 79}},
      {"* a comment line\nX", {82}},
      {"CYCLE: specialoff:", {12, 12}},
      {"A[2]=B,C", {82, 91, 79, 92, 107, 82, 87, 82}},
  };
  for (const Case& c : cases) EXPECT_EQ(codes(c.source), c.codes) << c.source;
}

TEST_F(Lexer, TokenValues) {
  std::string path = write("v.ex2", "\\m \\M \\+ \\J \\10 \\255\nBEGINNING OF TAPE: : \"a b\"\n\n12 3.5 4.\n");
  std::vector<Token> expected = {
      {84, "13", 1}, {84, "13", 1}, {84, "10", 1}, {84, "10", 1}, {84, "10", 1}, {84, "255", 1},
      {12, "BEGINNINGOFTAPE", 2}, {12, "", 2}, {81, "a b", 2},
      {79, "12", 4}, {80, std::to_string(3.5), 4}, {80, std::to_string(4.0), 4},
  };
  EXPECT_EQ(tokens(path), expected);
}

TEST_F(Lexer, Limits) {
  struct Case {
    std::string source;
    std::string error;  // empty: accepted
  } cases[] = {
      {"\"" + std::string(256, 'a') + "\"", ""},
      {"\"" + std::string(257, 'a') + "\"", "string too long"},
      {"\"abc", "non terminated string"},
      {std::string(31, 'x'), ""},
      {std::string(32, 'x'), "identifier too long"},
      {"\\255", ""},
      {"\\256", "illegal control char"},
      {"\\?", "illegal control char"},
      {"2147483647", ""},
      {"2147483648", "illegal number"},
      {"4294967296.5", "illegal number"},
      {std::string(999, ' '), ""},
      {std::string(1000, ' '), "line is too long"},
      // A NUL byte ends a line's text, not the line: it is too long all the same.
      {std::string("// a\0", 5) + std::string(994, 'x') + "B = 1;", "line is too long"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_error(c.source + "\n"), c.error) << c.source.substr(0, 40);
  // The last line of a file needs no line feed to be whole.
  EXPECT_EQ(first_error(std::string(999, ' ')), "");
}

TEST_F(Lexer, LabelsAreAtMostThirtyCharacters) {
  std::string thirty = "AAAAAAAAAA BBBBBBBBBB CCCCCCCC:";  // 30 with the blanks
  std::vector<Token> label = tokens(write("l.ex2", thirty));
  ASSERT_EQ(label.size(), 1u);
  EXPECT_EQ(label[0].code, TOKEN_LABEL);
  EXPECT_EQ(label[0].text, "AAAAAAAAAABBBBBBBBBBCCCCCCCC");
  // 31 characters: the first word is an identifier and the rest makes a label of its own.
  std::vector<Token> split = tokens(write("m.ex2", "AAAAAAAAAA BBBBBBBBBB CCCCCCCCC:"));
  std::vector<Token> expected = {{TOKEN_IDENTIFIER, "AAAAAAAAAA", 1}, {TOKEN_LABEL, "BBBBBBBBBBCCCCCCCCC", 1}};
  EXPECT_EQ(split, expected);
}

TEST_F(Lexer, ErrorQuotesTheLineOfTheToken) {
  set_post_dir("");
  tokens(write("e.ex2", "A = 1;\n* comment\n\nB = \"open\n"));
  flush_error();
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "E|4|B = \"open|non terminated string");
}

TEST_F(Lexer, MissingFile) {
  EXPECT_EQ(lexer_start_file((root / "none.ex2").c_str()), 0);
  flush_error();
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("file \"" + (root / "none.ex2").string() + "\" not found"), std::string::npos);
}

TEST_F(Lexer, LineOverflowGoesOnWithTheRestOfTheLine) {
  std::string path = write("o.ex2", std::string(1003, ' ') + "Y\nZ\n");
  ASSERT_TRUE(lexer_start_file(path.c_str()));
  EXPECT_EQ(lexer_current_token(), TOKEN_NONE);
  lexer_advance();
  EXPECT_EQ(lexer_current_token(), TOKEN_IDENTIFIER);
  EXPECT_STREQ(lexer_text(), "Y");
  EXPECT_EQ(lexer_line_number(), 2);  // the rest of the line is read as the next line
}

TEST_F(Lexer, SameLineAndSkipLine) {
  ASSERT_TRUE(lexer_start_file(write("s.ex2", "A B\nC D\nE\n").c_str()));
  lexer_advance();  // consumes A, B is current
  EXPECT_TRUE(lexer_same_line());
  lexer_advance();  // consumes B, C is current on the next line
  EXPECT_FALSE(lexer_same_line());
  lexer_skip_line();
  EXPECT_STREQ(lexer_text(), "E");
  EXPECT_TRUE(lexer_accept(TOKEN_IDENTIFIER));
  EXPECT_FALSE(lexer_accept(TOKEN_IDENTIFIER));
  EXPECT_EQ(lexer_current_token(), TOKEN_EOF);
}

TEST_F(Lexer, NextTokenReadsRecordFields) {
  const char* line = " -12.5 \"a b\" BLOCK NUM: name_1 -7 +";
  const char* p = next_token(line);
  EXPECT_EQ(lexer_current_token(), TOKEN_REAL);
  EXPECT_EQ(lexer_real_value(), -12.5);
  p = next_token(p);
  EXPECT_EQ(lexer_current_token(), TOKEN_STRING);
  EXPECT_STREQ(lexer_text(), "a b");
  p = next_token(p);
  EXPECT_EQ(lexer_current_token(), TOKEN_LABEL);
  EXPECT_STREQ(lexer_text(), "BLOCKNUM");
  p = next_token(p);
  EXPECT_EQ(lexer_current_token(), TOKEN_IDENTIFIER);
  EXPECT_STREQ(lexer_text(), "name_1");
  p = next_token(p);
  EXPECT_EQ(lexer_current_token(), TOKEN_INTEGER);
  EXPECT_EQ(lexer_int_value(), -7);
  next_token(p);
  EXPECT_EQ(lexer_current_token(), TOKEN_EOF);
}

TEST_F(Lexer, ScrambledFileGivesTheSameTokens) {
  std::string source =
      "* a comment line\nFORMAT (COORDINATES) XA[3];\n\n\tSTARTUP:\n  OUTPUT \"G90\" \\J;\n"
      "  IF (XA[1] <= 2.5) X = \"caf\xC3\xA9\"; END_IF;\n" + std::string(120, ' ') + "Y\n";
  write("p.ex2", source);
  set_post_dir((root.string() + "/").c_str());
  ASSERT_EQ(write_distribution_post("p.ex2", "p.dx2"), 1);
  std::vector<Token> plain = tokens((root / "p.ex2").string());
  std::vector<Token> scrambled = tokens((root / "p.dx2").string());
  EXPECT_FALSE(plain.empty());
  EXPECT_EQ(scrambled, plain);
}

}  // namespace
