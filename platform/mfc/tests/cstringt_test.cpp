#include <gtest/gtest.h>

#include <functional>

#include "platform/mfc/cstringt.h"
#include "platform/mfc/exceptions.h"
#include "platform/win/text.h"

namespace {

std::string Show(const CStringW& s) { return win::ToUtf8(s.GetString()); }

struct TextCase {
  const char* what;
  std::function<CStringW()> run;
  const char16_t* want;
};

struct NumberCase {
  const char* what;
  std::function<int()> run;
  int want;
};

}  // namespace

TEST(CStringT, TextOperations) {
  const CStringW abc(u"abcabc");
  const TextCase cases[] = {
      {"Mid inside", [&] { return abc.Mid(1, 3); }, u"bca"},
      {"Mid count past the end", [&] { return abc.Mid(4, 10); }, u"bc"},
      {"Mid start past the end", [&] { return abc.Mid(7); }, u""},
      {"Mid negative start", [&] { return abc.Mid(-2, 2); }, u"ab"},
      {"Mid negative count", [&] { return abc.Mid(1, -1); }, u""},
      {"Left past the end", [&] { return abc.Left(99); }, u"abcabc"},
      {"Left negative", [&] { return abc.Left(-1); }, u""},
      {"Right", [&] { return abc.Right(2); }, u"bc"},
      {"Right past the end", [&] { return abc.Right(99); }, u"abcabc"},
      {"Trim white space", [] { CStringW s(u" \t x y \r\n"); return s.Trim(); }, u"x y"},
      {"TrimLeft set", [] { CStringW s(u"xxyabcx"); return s.TrimLeft(u"xy"); }, u"abcx"},
      {"TrimRight char", [] { CStringW s(u"abc.."); return s.TrimRight(u'.'); }, u"abc"},
      {"Trim all away", [] { CStringW s(u"...."); return s.Trim(u'.'); }, u""},
      {"Trim empty set keeps", [] { CStringW s(u" a "); return s.Trim(u""); }, u" a "},
      {"SpanIncluding", [] { return CStringW(u"123abc").SpanIncluding(u"0123456789"); }, u"123"},
      {"SpanExcluding", [] { return CStringW(u"key=value").SpanExcluding(u"=;"); }, u"key"},
      {"Insert past the end", [] { CStringW s(u"ab"); s.Insert(9, u"cd"); return s; }, u"abcd"},
      {"Delete past the end", [] { CStringW s(u"abcd"); s.Delete(2, 9); return s; }, u"ab"},
      {"Delete start past the end", [] { CStringW s(u"ab"); s.Delete(5); return s; }, u"ab"},
      {"MakeUpper non-ASCII", [] { CStringW s(u"stra\u00DFe \u00E4"); return s.MakeUpper(); }, u"STRA\u00DFE \u00C4"},
      {"MakeReverse", [] { CStringW s(u"abc"); return s.MakeReverse(); }, u"cba"},
      {"Format Microsoft %s and %S", [] { CStringW s; s.Format(u"%s/%S/%d", u"w", "n", 7); return s; }, u"w/n/7"},
      {"AppendFormat", [] { CStringW s(u"x="); s.AppendFormat(u"%.2f", 1.5); return s; }, u"x=1.50"},
      {"From UTF-8", [] { return CStringW("gr\xC3\xBC\xC3\x9F"); }, u"gr\u00FC\u00DF"},
      {"Null pointer is empty", [] { return CStringW(static_cast<const char16_t*>(nullptr)); }, u""},
      {"Operator +", [] { return CStringW(u"a") + u"b" + u'c'; }, u"abc"},
      {"ReleaseBuffer to the zero", [] {
         CStringW s;
         char16_t* p = s.GetBuffer(10);
         p[0] = u'h';
         p[1] = u'i';
         p[2] = 0;
         s.ReleaseBuffer();
         return s;
       }, u"hi"},
      {"ReleaseBuffer with length", [] {
         CStringW s(u"abcdef");
         s.GetBuffer();
         s.ReleaseBuffer(3);
         return s;
       }, u"abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(c.run()), win::ToUtf8(c.want)) << c.what;
}

TEST(CStringT, SearchAndReplaceCounts) {
  const CStringW s(u"a.b.c");
  const NumberCase cases[] = {
      {"Find char", [&] { return s.Find(u'.'); }, 1},
      {"Find char from position", [&] { return s.Find(u'.', 2); }, 3},
      {"Find char start past the end", [&] { return s.Find(u'a', 5); }, -1},
      {"Find text", [&] { return s.Find(u"b.c"); }, 2},
      {"Find text missing", [&] { return s.Find(u"x"); }, -1},
      {"Find empty text", [&] { return s.Find(u""); }, 0},
      {"Find empty text at the end", [&] { return s.Find(u"", 5); }, 5},
      {"Find text start past the end", [&] { return s.Find(u"", 6); }, -1},
      {"Find negative start", [&] { return s.Find(u"a", -1); }, -1},
      {"ReverseFind", [&] { return s.ReverseFind(u'.'); }, 3},
      {"FindOneOf", [&] { return s.FindOneOf(u"cb"); }, 2},
      {"FindOneOf empty set", [&] { return s.FindOneOf(u""); }, -1},
      {"Replace char", [] { CStringW t(u"a.b.c"); return t.Replace(u'.', u'/'); }, 2},
      {"Replace text longer", [] { CStringW t(u"aaa"); int n = t.Replace(u"a", u"bb"); return n * 10 + t.GetLength(); }, 36},
      {"Replace text by nothing", [] { CStringW t(u"a--b--"); int n = t.Replace(u"--", nullptr); return n * 10 + t.GetLength(); }, 22},
      {"Replace empty text", [] { CStringW t(u"abc"); return t.Replace(u"", u"x"); }, 0},
      {"Remove", [] { CStringW t(u"a b c "); return t.Remove(u' '); }, 3},
      {"Compare", [] { return CStringW(u"abc").Compare(u"abd"); }, -1},
      {"CompareNoCase", [] { return CStringW(u"\u00C4BC").CompareNoCase(u"\u00E4bc"); }, 0},
      {"Compare with null", [] { return CStringW(u"").Compare(nullptr); }, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.want) << c.what;

  CStringW t(u"abc");
  EXPECT_EQ(t.Replace(u"abc", u"abcabc"), 1) << "replacement is not searched again";
  EXPECT_EQ(Show(t), "abcabc");
}

TEST(CStringT, TokenizeWalksTokensAndEnds) {
  const CStringW s(u";;alpha;beta;;gamma;");
  std::vector<std::string> tokens;
  int pos = 0;
  for (CStringW tok = s.Tokenize(u";", pos); pos != -1; tok = s.Tokenize(u";", pos)) tokens.push_back(Show(tok));
  EXPECT_EQ(tokens, (std::vector<std::string>{"alpha", "beta", "gamma"}));

  // Without delimiters the rest is one token, and the walk ends after it.
  pos = 2;
  EXPECT_EQ(Show(s.Tokenize(u"", pos)), "alpha;beta;;gamma;");
  EXPECT_TRUE(s.Tokenize(u"", pos).IsEmpty());
  EXPECT_EQ(pos, -1);

  pos = -1;
  try {
    s.Tokenize(u";", pos);
    FAIL() << "negative start accepted";
  } catch (CException* e) {
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CInvalidArgException)));
    e->Delete();
  }
}

TEST(CStringT, IndexingOutOfRangeThrows) {
  CStringW s(u"ab");
  EXPECT_EQ(s[1], u'b');
  s.SetAt(0, u'x');
  EXPECT_EQ(Show(s), "xb");
  for (int index : {-1, 2}) {
    try {
      s.GetAt(index);
      ADD_FAILURE() << index;
    } catch (CInvalidArgException* e) {
      e->Delete();
    }
  }
}

TEST(CStringT, NarrowAndWideConvert) {
  const CStringW wide(u"\u20AC 5");
  const CStringA narrow(wide);
  EXPECT_STREQ(narrow.GetString(), "\xE2\x82\xAC 5");
  EXPECT_EQ(narrow.GetLength(), 5);
  EXPECT_EQ(CStringW(narrow), wide);
  CStringA upper("gr\xC3\xBC\xC3\x9F");
  EXPECT_STREQ(upper.MakeUpper().GetString(), "GR\xC3\x9C\xC3\x9F");
  CStringA f;
  f.Format("%s-%04d", "id", 42);
  EXPECT_STREQ(f.GetString(), "id-0042");
}

TEST(CStringT, ComparisonOperatorsAgree) {
  const CStringW a(u"apple"), b(u"banana");
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(a < u"b");
  EXPECT_TRUE(u"a" < a);
  EXPECT_TRUE(a == u"apple");
  EXPECT_TRUE(u"apple" == a);
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(b >= a);
}

TEST(AfxExtractSubString, Fields) {
  CStringW part;
  EXPECT_TRUE(AfxExtractSubString(part, u"a\n\nc", 2));
  EXPECT_EQ(Show(part), "c");
  EXPECT_TRUE(AfxExtractSubString(part, u"a\n\nc", 1));
  EXPECT_TRUE(part.IsEmpty());
  EXPECT_FALSE(AfxExtractSubString(part, u"a\n\nc", 3));
  EXPECT_TRUE(part.IsEmpty());
}
