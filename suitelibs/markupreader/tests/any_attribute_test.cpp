#include "suitelibs/markupreader/any_attribute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/com/safe_array.h"

namespace {

std::vector<uint8_t> Bytes(const CAnyAttribute& a) {
  return a.Data() ? std::vector<uint8_t>(a.Data(), a.Data() + a.ByteSize()) : std::vector<uint8_t>();
}

CAnyAttribute Date(double d) {
  CAnyAttribute a;
  a.SetDate(d);
  return a;
}

CAnyAttribute Short(int16_t v) {
  CAnyAttribute a;
  a.SetData(v);
  return a;
}

}  // namespace

// Every kind: its type code, its stored bytes (little-endian) and its text form. The codes and
// bytes are stored in documents, so they are fixed here.
TEST(AnyAttribute, KindsTypeCodesBytesAndText) {
  struct Case {
    const char* label;
    CAnyAttribute value;
    int32_t type;
    std::vector<uint8_t> bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"empty", CAnyAttribute(), 0, {}, u""},
      {"string", CAnyAttribute(u"Ab"), 1, {'A', 0, 'b', 0}, u"Ab"},
      {"string with line ends", CAnyAttribute(u"a\r\n"), 1, {'a', 0, '\r', 0, '\n', 0}, u"a\r\n"},
      {"empty string", CAnyAttribute(u""), 1, {}, u""},
      {"short", Short(-2), 2, {0xFE, 0xFF}, u"-2"},
      {"int", CAnyAttribute(int32_t(0x01020304)), 3, {4, 3, 2, 1}, u"16909060"},
      {"negative int", CAnyAttribute(int32_t(-1)), 3, {0xFF, 0xFF, 0xFF, 0xFF}, u"-1"},
      {"double", CAnyAttribute(1.5), 4, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, u"1.5"},
      {"double shortest form", CAnyAttribute(0.1), 4, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, u"0.1"},
      {"date", Date(2.25), 7, {0, 0, 0, 0, 0, 0, 2, 0x40}, u"2.25"},
      {"float", CAnyAttribute(0.5f), 64, {0, 0, 0, 0x3F}, u"0.5"},
      {"int array", CAnyAttribute(std::vector<int32_t>{1, -1}), 0x2003, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, u"1,-1"},
      {"double array", CAnyAttribute(std::vector<double>{2.0, 0.5}), 0x2004,
       {0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F}, u"2,0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.value.Type(), c.type);
    EXPECT_EQ(Bytes(c.value), c.bytes);
    EXPECT_EQ(c.value.isEmpty(), c.type == 0);
    std::u16string text = u"old";
    EXPECT_EQ(c.value.Extract(text), c.type != 0);
    EXPECT_EQ(text, c.text);

    // The stored form makes the same value again.
    CAnyAttribute back;
    ASSERT_TRUE(back.SetRawData(c.value.Data(), c.value.Type(), c.value.ByteSize()));
    EXPECT_EQ(back, c.value);
  }
}

TEST(AnyAttribute, CopiesAreEqualAndIndependent) {
  CAnyAttribute a(u"text");
  CAnyAttribute b = a;
  EXPECT_EQ(a, b);
  b.SetData(int32_t(7));
  EXPECT_NE(a, b);
  std::u16string text;
  a.Extract(text);
  EXPECT_EQ(text, u"text");

  CAnyAttribute moved = std::move(b);
  int32_t i = 0;
  EXPECT_TRUE(moved.Extract(i));
  EXPECT_EQ(i, 7);

  moved.Clear();
  EXPECT_TRUE(moved.isEmpty());
  EXPECT_EQ(moved, CAnyAttribute());
  EXPECT_EQ(CAnyAttribute(static_cast<const char16_t*>(nullptr)), CAnyAttribute());
}

TEST(AnyAttribute, EqualityComparesTypeAndBytes) {
  EXPECT_NE(CAnyAttribute(int32_t(1)), CAnyAttribute(1.0));
  EXPECT_NE(CAnyAttribute(u""), CAnyAttribute());  // an empty text is a value
  EXPECT_NE(Date(1.0), CAnyAttribute(1.0));
  EXPECT_EQ(CAnyAttribute(std::vector<int32_t>{}), CAnyAttribute(std::vector<int32_t>{}));
}

// A stored form whose size does not suit its type is refused and changes nothing; types this
// library does not know are kept as they are.
TEST(AnyAttribute, RawDataSizesAreChecked) {
  const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  struct Case {
    int32_t type;
    uint32_t size;
    bool accepted;
  };
  const Case cases[] = {
      {0, 0, true},   {0, 1, false},  {1, 3, false},      {1, 4, true},       {2, 4, false},
      {2, 2, true},   {3, 2, false},  {3, 4, true},       {4, 4, false},      {4, 8, true},
      {7, 4, false},  {7, 8, true},   {64, 8, false},     {64, 4, true},      {0x2003, 6, false},
      {0x2003, 8, true}, {0x2004, 12, false}, {0x2004, 16, true}, {99, 3, true}, {99, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size);
    CAnyAttribute a(u"keep");
    EXPECT_EQ(a.SetRawData(bytes, c.type, c.size), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(a.Type(), c.type);
      EXPECT_EQ(a.ByteSize(), c.size);
    } else {
      EXPECT_EQ(a, CAnyAttribute(u"keep"));
    }
  }
  CAnyAttribute a;
  EXPECT_FALSE(a.SetRawData(nullptr, 3, 4));
  std::u16string text;
  ASSERT_TRUE(a.SetRawData(bytes, 99, 3));
  EXPECT_FALSE(a.Extract(text));  // an opaque value has no text form
}

TEST(AnyAttribute, NumberConversions) {
  struct Case {
    const char* label;
    CAnyAttribute value;
    bool intOk;
    int32_t asInt;
    bool doubleOk;
    double asDouble;
  };
  const Case cases[] = {
      {"int", CAnyAttribute(int32_t(-5)), true, -5, true, -5.0},
      {"short", Short(300), true, 300, true, 300.0},
      {"double toward zero", CAnyAttribute(-2.75), true, -2, true, -2.75},
      {"double out of range", CAnyAttribute(3e10), false, 0, true, 3e10},
      {"nan", CAnyAttribute(std::numeric_limits<double>::quiet_NaN()), false, 0, true,
       std::numeric_limits<double>::quiet_NaN()},
      {"float", CAnyAttribute(2.5f), true, 2, true, 2.5},
      {"date", Date(45000.5), true, 45000, true, 45000.5},
      {"numeric text", CAnyAttribute(u" 42 "), true, 42, true, 42.0},
      {"real text", CAnyAttribute(u"1.25"), true, 1, true, 1.25},
      {"text with tail", CAnyAttribute(u"12abc"), false, 0, false, 0},
      {"empty text", CAnyAttribute(u""), false, 0, false, 0},
      {"empty", CAnyAttribute(), false, 0, false, 0},
      {"array", CAnyAttribute(std::vector<int32_t>{1}), false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int32_t i = 123;
    double d = 123;
    EXPECT_EQ(c.value.Extract(i), c.intOk);
    EXPECT_EQ(i, c.intOk ? c.asInt : 123);
    const bool doubleOk = c.value.Extract(d);
    EXPECT_EQ(doubleOk, c.doubleOk);
    if (c.doubleOk) {
      EXPECT_TRUE(d == c.asDouble || (std::isnan(d) && std::isnan(c.asDouble)));
    }
  }
}

TEST(AnyAttribute, DateTextForDisplay) {
  std::u16string text;
  ASSERT_TRUE(Date(36526.75).Extract(text, true));  // 2000-01-01 18:00
  EXPECT_EQ(text, u"2000-01-01 18:00:00");
  ASSERT_TRUE(CAnyAttribute(1.5).Extract(text, true));
  EXPECT_EQ(text, u"1.5");
}

TEST(AnyAttribute, ArraysExtractAsArraysOnly) {
  std::vector<int32_t> ints{9};
  std::vector<double> reals{9};
  EXPECT_TRUE(CAnyAttribute(std::vector<int32_t>{3, 4}).Extract(ints));
  EXPECT_EQ(ints, (std::vector<int32_t>{3, 4}));
  EXPECT_FALSE(CAnyAttribute(std::vector<int32_t>{3}).Extract(reals));
  EXPECT_TRUE(CAnyAttribute(std::vector<double>{0.25}).Extract(reals));
  EXPECT_EQ(reals, (std::vector<double>{0.25}));
  EXPECT_FALSE(CAnyAttribute(int32_t(1)).Extract(ints));
}

TEST(AnyAttribute, VariantForms) {
  struct Case {
    CAnyAttribute value;
    VARTYPE vt;
  };
  const Case cases[] = {
      {CAnyAttribute(), VT_EMPTY},       {CAnyAttribute(u"x"), VT_BSTR}, {Short(1), VT_I2},
      {CAnyAttribute(int32_t(1)), VT_I4}, {CAnyAttribute(1.0), VT_R8},    {Date(1.0), VT_DATE},
      {CAnyAttribute(1.0f), VT_R4},
  };
  for (const Case& c : cases) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_TRUE(c.value.Extract(v));
    EXPECT_EQ(v.vt, c.vt);
    VariantClear(&v);
  }

  VARIANT v;
  VariantInit(&v);
  ASSERT_TRUE(CAnyAttribute(u"h\u00e9").Extract(v));
  EXPECT_EQ(std::u16string(v.bstrVal), u"h\u00e9");
  VariantClear(&v);

  ASSERT_TRUE(CAnyAttribute(std::vector<double>{1.5, -2}).Extract(v));
  ASSERT_EQ(v.vt, VT_ARRAY | VT_R8);
  LONG upper = -1;
  SafeArrayGetUBound(v.parray, 1, &upper);
  EXPECT_EQ(upper, 1);
  double second = 0;
  LONG index = 1;
  SafeArrayGetElement(v.parray, &index, &second);
  EXPECT_EQ(second, -2.0);
  VariantClear(&v);
}
