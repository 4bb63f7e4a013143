// Typed element values: base64 byte blocks and the plain types.

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/safe_array.h"
#include "platform/xmldom/tests/dom_test_util.h"
#include "platform/xmldom/typed_value.h"

namespace kor::xmldom::test {
namespace {

_variant_t ByteArray(const std::vector<uint8_t>& bytes) {
  _variant_t v;
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!bytes.empty()) {
    void* data = nullptr;
    SafeArrayAccessData(v.parray, &data);
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(v.parray);
  }
  return v;
}

std::vector<uint8_t> Bytes(const _variant_t& v) {
  EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
  if (v.vt != (VT_ARRAY | VT_UI1)) return {};
  LONG upper = -2;
  SafeArrayGetUBound(v.parray, 1, &upper);
  std::vector<uint8_t> out(static_cast<size_t>(upper + 1));
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  if (!out.empty()) std::memcpy(out.data(), data, out.size());
  SafeArrayUnaccessData(v.parray);
  return out;
}

// Bytes to text and back as a caller does it: an element "Convert" typed "bin.base64".
std::string ToBase64(const std::vector<uint8_t>& bytes) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  IXMLDOMElementPtr e = doc->createElement(u"Convert");
  e->PutdataType(u"bin.base64");
  e->PutnodeTypedValue(ByteArray(bytes));
  return Utf8(e->Gettext());
}

std::vector<uint8_t> FromBase64(const std::string& text) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  IXMLDOMElementPtr e = doc->createElement(u"Convert");
  e->appendChild(doc->createTextNode(win::ToUtf16(text).c_str()));
  e->PutdataType(u"bin.base64");
  return Bytes(e->GetnodeTypedValue());
}

TEST(TypedValueTest, Base64RoundTripsBytes) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  std::vector<uint8_t> many(1000, 0xA5);
  struct Case {
    std::vector<uint8_t> bytes;
    const char* text;  // null: not checked
  } cases[] = {
      {{}, ""},
      {{0x00}, "AA=="},
      {{0xFF, 0xFE}, "//4="},
      {{'f', 'o', 'o'}, "Zm9v"},
      {all, nullptr},
      {many, nullptr},
  };
  for (const Case& c : cases) {
    std::string text = ToBase64(c.bytes);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      EXPECT_LE(end - start, 72u);
    }
    EXPECT_EQ(FromBase64(text), c.bytes) << text;
  }
  EXPECT_EQ(ToBase64(all).substr(0, 12), "AAECAwQFBgcI");
  EXPECT_EQ(FromBase64(" Zm9v\r\n YmFy "), (std::vector<uint8_t>{'f', 'o', 'o', 'b', 'a', 'r'}));
}

TEST(TypedValueTest, TextThatIsNotBase64IsRefused) {
  for (const char* text : {"not base64!", "Zm9", "Zm9v=", "=Zm9", "Zm=v", "Z===", "Zm9v\x01"}) {
    IXMLDOMDocument2Ptr doc = NewDocument();
    IXMLDOMElementPtr e = doc->createElement(u"Convert");
    e->appendChild(doc->createTextNode(win::ToUtf16(text).c_str()));
    EXPECT_EQ(e->put_dataType(_bstr_t(u"bin.base64")), E_FAIL) << text;
    EXPECT_EQ(e->GetdataType().vt, VT_NULL);
    // Typed first, wrong text later: the typed value is refused.
    IXMLDOMElementPtr typed = doc->createElement(u"Convert");
    typed->PutdataType(u"bin.base64");
    typed->Puttext(win::ToUtf16(text).c_str());
    _variant_t value;
    EXPECT_EQ(typed->get_nodeTypedValue(&value), E_FAIL) << text;
    EXPECT_THROW(typed->GetnodeTypedValue(), _com_error);
  }
}

TEST(TypedValueTest, PlainTypes) {
  struct Case {
    const char16_t* type;
    _variant_t value;  // put as the typed value
    const char* text;  // the text it gives
    VARTYPE vt;        // the typed value read back
  } cases[] = {
      {u"i4", _variant_t(int32_t{-42}), "-42", VT_I4},
      {u"int", _variant_t(u"17"), "17", VT_I4},
      {u"r8", _variant_t(0.1), "0.1", VT_R8},
      {u"float", _variant_t(1e300), "1e+300", VT_R8},
      {u"boolean", _variant_t(true), "1", VT_BOOL},
      {u"boolean", _variant_t(int32_t{0}), "0", VT_BOOL},
      {u"string", _variant_t(u"a <b>"), "a <b>", VT_BSTR},
      {u"ui1", _variant_t(int32_t{255}), "255", VT_UI1},
  };
  for (const Case& c : cases) {
    IXMLDOMDocument2Ptr doc = NewDocument();
    IXMLDOMElementPtr e = doc->createElement(u"v");
    e->PutdataType(c.type);
    EXPECT_EQ(Utf8(_bstr_t(e->GetdataType())), win::ToUtf8(c.type));
    e->PutnodeTypedValue(c.value);
    EXPECT_EQ(Utf8(e->Gettext()), c.text) << win::ToUtf8(c.type);
    _variant_t back = e->GetnodeTypedValue();
    EXPECT_EQ(back.vt, c.vt) << win::ToUtf8(c.type);
    _variant_t expected;
    ASSERT_EQ(VariantChangeType(&expected, &c.value, 0, c.vt), S_OK);
    EXPECT_TRUE(back == expected) << win::ToUtf8(c.type);
  }
  IXMLDOMDocument2Ptr doc = NewDocument();
  IXMLDOMElementPtr e = doc->createElement(u"v");
  EXPECT_EQ(e->put_dataType(_bstr_t(u"no.such.type")), E_FAIL);
  e->PutdataType(u"ui1");
  EXPECT_TRUE(FAILED(e->put_nodeTypedValue(_variant_t(int32_t{256}))));
  e->Puttext(u"x");
  EXPECT_THROW(e->GetnodeTypedValue(), _com_error);
  // Untyped: the text itself.
  IXMLDOMElementPtr plain = doc->createElement(u"p");
  plain->PutnodeTypedValue(int32_t{5});
  EXPECT_EQ(_bstr_t(plain->GetnodeTypedValue()), _bstr_t(u"5"));
  EXPECT_EQ(plain->GetdataType().vt, VT_NULL);
}

TEST(TypedValueTest, DataTypeSurvivesSaveAndLoad) {
  IXMLDOMDocument2Ptr doc = NewDocument();
  IXMLDOMElementPtr e = doc->createElement(u"Convert");
  doc->appendChild(e);
  e->PutdataType(u"bin.base64");
  e->PutnodeTypedValue(ByteArray({1, 2, 3}));
  IXMLDOMDocument2Ptr copy = NewDocument(_bstr_t(doc->Getxml()));
  IXMLDOMElementPtr loaded = copy->GetdocumentElement();
  EXPECT_EQ(Utf8(_bstr_t(loaded->GetdataType())), "bin.base64");
  EXPECT_EQ(Bytes(loaded->GetnodeTypedValue()), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace kor::xmldom::test
