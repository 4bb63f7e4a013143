// The tokenizer and the string-list parser.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/text.h"
#include "vault/client/table/string_translator.h"

namespace {

std::vector<std::u16string> Parse(const char16_t* text, const char16_t* delimiters) {
  std::vector<CStringW> list;
  Str2StrVecParcer::Parse(CStringW(text), list, delimiters);
  std::vector<std::u16string> out;
  for (const CStringW& s : list) out.push_back(s.Str());
  return out;
}

TEST(Str2StrVecParcer, Parse) {
  const struct {
    const char16_t* text;
    const char16_t* delimiters;
    std::vector<std::u16string> items;
  } cases[] = {
      {u"a;;b", u";", {u"a", u"b"}},
      {u";a;", u";", {u"a"}},
      {u";;;", u";", {}},
      {u"", nullptr, {}},
      {u"x;\"c;d\";y", u";", {u"x", u"c;d", u"y"}},
      {u"\"a\"\"b\"", u";", {u"a\"\"b"}},
      {u"\"abc", u";", {u"abc"}},
      {u"a;\"", u";", {u"a", u""}},
      {u"\"\";b", u";", {u"", u"b"}},
      {u"\"x\"y", u";", {u"x", u"y"}},
      {u"a\"b\"", u";", {u"a", u"b"}},
      {u"a b;c", u";", {u"a b", u"c"}},
      {u" a\tb;c \t; \"d e\"", nullptr, {u"a", u"b", u"c", u"d e"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text, c.delimiters), c.items) << win::ToUtf8(c.text);
}

TEST(Str2StrVecParcer, AppendsToTheListAndTakesNullAsNothing) {
  std::vector<CStringW> list{CStringW(u"kept")};
  Str2StrVecParcer::Parse(CStringW(u"new"), list, nullptr);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Str(), u"kept");
  EXPECT_EQ(list[1].Str(), u"new");
}

// Every token with its kind: w word, q quoted, d delimiter run.
class Recorder : public CSimpleStringTranslator::Actor {
 public:
  Recorder(std::u16string* out, char16_t kind) : mOut(out), mKind(kind) {}
  void OnToken(const char16_t* first, int length) override {
    *mOut += mKind;
    *mOut += u'[';
    mOut->append(first, static_cast<size_t>(length));
    *mOut += u']';
  }

 private:
  std::u16string* mOut;
  char16_t mKind;
};

TEST(CSimpleStringTranslator, TranslateReportsEachKindOfToken) {
  const struct {
    const char16_t* delimiters;
    char16_t open;
    char16_t close;
    const char16_t* text;
    const char16_t* tokens;
  } cases[] = {
      {nullptr, 0, 0, u"  a\t\"b c\"", u"d[  ]w[a]d[\t]q[b c]"},
      {u",", u'(', u')', u"(a(b)c),d) e", u"q[a(b)c]d[,]w[d]w[ e]"},
      {u",", u'(', u')', u")x", u"w[x]"},
      {u",", u'(', u')', u"(a,(b", u"q[a,(b]"},
      {nullptr, 0, 0, nullptr, u""},
  };
  for (const auto& c : cases) {
    std::u16string out;
    Recorder word(&out, u'w'), quoted(&out, u'q'), delimiter(&out, u'd');
    CSimpleStringTranslator(c.delimiters, c.open, c.close).Translate(c.text, word, quoted, delimiter);
    EXPECT_EQ(out, c.tokens);
  }
}

}  // namespace
