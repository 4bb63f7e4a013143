#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/afx.h"
#include "platform/win/diag.h"
#include "platform/win/text.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  ar.Close();
  Bytes bytes(static_cast<size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
}

void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
  CMemFile file;
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  read(ar);
}

Bytes Concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

Bytes NarrowBody(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>('a' + i % 26);
  return b;
}

CStringA NarrowText(size_t n) {
  const Bytes b = NarrowBody(n);
  return CStringA(reinterpret_cast<const char*>(b.data()), static_cast<int>(n));
}

CStringW WideText(size_t n) {
  std::u16string s(n, u'x');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(0x410 + i % 32);  // Cyrillic
  return CStringW(s);
}

Bytes WideBody(size_t n) {
  Bytes b;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint16_t>(0x410 + i % 32);
    b.push_back(static_cast<BYTE>(c));
    b.push_back(static_cast<BYTE>(c >> 8));
  }
  return b;
}

// Runs code that must throw a CArchiveException and returns its cause.
int ArchiveCause(const std::function<void()>& run) {
  try {
    run();
  } catch (CArchiveException* e) {
    const int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

}  // namespace

TEST(CArchive, CountsHaveTheStoredLayout) {
  struct Case { DWORD_PTR count; Bytes bytes; } cases[] = {
      {0, {0x00, 0x00}},
      {0xFFFE, {0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {0x10000, {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
      {0x1'0000'0000ull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes) << c.count;
    DWORD_PTR back = 0;
    Load(c.bytes, [&](CArchive& ar) { back = ar.ReadCount(); });
    EXPECT_EQ(back, c.count);
  }
}

TEST(CArchive, StringsHaveTheStoredLayout) {
  struct Case {
    const char* what;
    bool wide;
    size_t length;
    Bytes prefix;
  } cases[] = {
      {"narrow 0", false, 0, {0x00}},
      {"narrow 254", false, 254, {0xFE}},
      {"narrow 255", false, 255, {0xFF, 0xFF, 0x00}},
      {"narrow 0xFFFE", false, 0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {"narrow 0x10000", false, 0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
      {"wide 0", true, 0, {0xFF, 0xFE, 0xFF, 0x00}},
      {"wide 2", true, 2, {0xFF, 0xFE, 0xFF, 0x02}},
      {"wide 255", true, 255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
      {"wide 0xFFFD", true, 0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
      {"wide 0xFFFE", true, 0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {"wide 0x10000", true, 0x10000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.wide) {
      const CStringW text = WideText(c.length);
      const Bytes bytes = Store([&](CArchive& ar) { ar << text; });
      EXPECT_EQ(bytes, Concat(c.prefix, WideBody(c.length)));
      CStringW back;
      Load(bytes, [&](CArchive& ar) { ar >> back; });
      EXPECT_TRUE(back == text);
    } else {
      const CStringA text = NarrowText(c.length);
      const Bytes bytes = Store([&](CArchive& ar) { ar << text; });
      EXPECT_EQ(bytes, Concat(c.prefix, NarrowBody(c.length)));
      CStringA back;
      Load(bytes, [&](CArchive& ar) { ar >> back; });
      EXPECT_TRUE(back == text);
    }
  }
}

TEST(CArchive, EitherStringFormReadsIntoEitherType) {
  // A narrow stored name read as wide text, and wide text read as narrow (UTF-8).
  CStringW wide;
  Load({0x03, 'a', 0xC3, 0xA9}, [&](CArchive& ar) { ar >> wide; });
  EXPECT_TRUE(wide == u"a\u00E9");
  CStringA narrow;
  Load({0xFF, 0xFE, 0xFF, 0x01, 0xAC, 0x20}, [&](CArchive& ar) { ar >> narrow; });
  EXPECT_STREQ(narrow.GetString(), "\xE2\x82\xAC");
}

TEST(CArchive, NumbersAreLittleEndianWithTheirWidths) {
  const Bytes bytes = Store([](CArchive& ar) {
    ar << BYTE(1) << WORD(0x0203) << int32_t(-2) << DWORD(0x04050607) << int16_t(-1) << true << 'c' << 1.0f << 2.0
       << LONGLONG(-3) << ULONGLONG(0x0102030405060708) << u'\u20AC';
  });
  const Bytes want = {1,    0x03, 0x02, 0xFE, 0xFF, 0xFF, 0xFF, 0x07, 0x06, 0x05, 0x04, 0xFF, 0xFF, 1,    'c',
                      0,    0,    0x80, 0x3F, 0,    0,    0,    0,    0,    0,    0,    0x40, 0xFD, 0xFF, 0xFF,
                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 8,    7,    6,    5,    4,    3,    2,    1,    0xAC, 0x20};
  EXPECT_EQ(bytes, want);
  Load(bytes, [](CArchive& ar) {
    BYTE b; WORD w; int32_t i; DWORD d; int16_t s; bool f; char c; float x; double y; LONGLONG l; ULONGLONG u;
    char16_t ch;
    ar >> b >> w >> i >> d >> s >> f >> c >> x >> y >> l >> u >> ch;
    EXPECT_EQ(b, 1);
    EXPECT_EQ(w, 0x0203);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(d, 0x04050607u);
    EXPECT_EQ(s, -1);
    EXPECT_TRUE(f);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0);
    EXPECT_EQ(l, -3);
    EXPECT_EQ(u, 0x0102030405060708u);
    EXPECT_EQ(ch, u'\u20AC');
  });
}

TEST(CArchive, EndingEarlyThrowsEndOfFile) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::function<void(CArchive&)> read;
  } cases[] = {
      {"int from two bytes", {1, 2}, [](CArchive& ar) { int32_t v; ar >> v; }},
      {"count escape without its DWORD", {0xFF, 0xFF, 1}, [](CArchive& ar) { ar.ReadCount(); }},
      {"string shorter than its length", {0x05, 'a', 'b'}, [](CArchive& ar) { CStringA s; ar >> s; }},
      {"wide string with a huge length", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F},
       [](CArchive& ar) { CStringW s; ar >> s; }},
      {"array with a huge count", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0},
       [](CArchive& ar) { CArray<int32_t, int32_t> a; a.Serialize(ar); }},
      {"empty stream", {}, [](CArchive& ar) { BYTE b; ar >> b; }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArchiveCause([&] { Load(c.bytes, c.read); }), CArchiveException::endOfFile) << c.what;
  }
}

TEST(CArchive, WrongDirectionThrows) {
  EXPECT_EQ(ArchiveCause([] { Load({1}, [](CArchive& ar) { ar << BYTE(1); }); }), CArchiveException::readOnly);
  EXPECT_EQ(ArchiveCause([] { Store([](CArchive& ar) { BYTE b; ar >> b; }); }), CArchiveException::writeOnly);
}

TEST(CArchive, LargeBlocksPassTheBufferBothWays) {
  Bytes big(3 * 4096 + 123);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
  const Bytes bytes = Store([&](CArchive& ar) {
    ar << BYTE(9);
    ar.Write(big.data(), static_cast<UINT>(big.size()));
    ar << WORD(0xBEEF);
  });
  ASSERT_EQ(bytes.size(), big.size() + 3);
  Load(bytes, [&](CArchive& ar) {
    BYTE head;
    ar >> head;
    Bytes back(big.size());
    EXPECT_EQ(ar.Read(back.data(), static_cast<UINT>(back.size())), back.size());
    EXPECT_EQ(back, big);
    WORD tail;
    ar >> tail;
    EXPECT_EQ(tail, 0xBEEF);
    BYTE more[4];
    EXPECT_EQ(ar.Read(more, 4), 0u) << "Read past the end returns what there is";
  });
}

TEST(CArchive, ClosingALoadingArchiveLeavesTheFileAtItsPosition) {
  CMemFile file;
  const BYTE data[] = {1, 2, 3, 4, 5};
  file.Write(data, 5);
  file.SeekToBegin();
  {
    CArchive ar(&file, CArchive::load);
    WORD w;
    ar >> w;
  }
  EXPECT_EQ(file.GetPosition(), 2u);
}

TEST(CArchive, LinesOfWideText) {
  const Bytes bytes = Store([](CArchive& ar) { ar.WriteString(u"one\r\ntwo\nthree"); });
  EXPECT_EQ(bytes.size(), 14u * 2);
  Load(bytes, [](CArchive& ar) {
    CStringW line;
    std::vector<std::u16string> lines;
    while (ar.ReadString(line)) lines.push_back(line.Str());
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"one", u"two", u"three"}));
  });
}

// ------------------------------------------------------------------------------ object archives

namespace {

class CShape : public CObject {
  DECLARE_SERIAL(CShape)
 public:
  CShape() = default;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_name << m_next;
    } else {
      ar >> m_name >> m_next;
    }
  }
  ~CShape() override = default;

  CStringW m_name;
  CShape* m_next = nullptr;  // not owned
};

class CCircle : public CShape {
  DECLARE_SERIAL(CCircle)
 public:
  void Serialize(CArchive& ar) override {
    CShape::Serialize(ar);
    if (ar.IsStoring()) {
      ar << m_radius;
    } else {
      m_schema = ar.GetObjectSchema();
      ar >> m_radius;
    }
  }
  double m_radius = 0;
  UINT m_schema = 0;
};

class CNotStored : public CObject {
  DECLARE_DYNAMIC(CNotStored)
};

IMPLEMENT_SERIAL(CShape, CObject, 1)
IMPLEMENT_SERIAL(CCircle, CShape, VERSIONABLE_SCHEMA | 3)
IMPLEMENT_DYNAMIC(CNotStored, CObject)

}  // namespace

TEST(CArchive, ObjectsWithClassTagsAndBackReferences) {
  CCircle a;
  a.m_name = u"a";
  a.m_radius = 2;
  CShape b;
  b.m_name = u"b";
  b.m_next = &a;  // a is stored again by reference
  a.m_next = &b;  // and a cycle back to b

  const Bytes bytes = Store([&](CArchive& ar) { ar << static_cast<CObject*>(&a) << static_cast<CObject*>(nullptr); });
  const Bytes head = {0xFF, 0xFF, 0x03, 0x00, 0x07, 0x00, 'C', 'C', 'i', 'r', 'c', 'l', 'e'};  // new class, schema 3
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
  // a's name, then b as a new class (index 3) whose m_next refers back to object 2 (a).
  const Bytes body = {0xFF, 0xFE, 0xFF, 0x01, 'a', 0x00,                                // a.m_name
                      0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00, 'C', 'S', 'h', 'a', 'p', 'e',  // class CShape
                      0xFF, 0xFE, 0xFF, 0x01, 'b', 0x00,                                // b.m_name
                      0x02, 0x00};                                                        // b.m_next = a
  EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(head.size()), bytes.begin() + static_cast<long>(head.size() + body.size())), body);

  CObject* first = nullptr;
  CObject* second = reinterpret_cast<CObject*>(1);
  Load(bytes, [&](CArchive& ar) { ar >> first >> second; });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  auto* circle = dynamic_cast<CCircle*>(first);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->m_radius, 2);
  EXPECT_EQ(circle->m_schema, 3u);
  ASSERT_NE(circle->m_next, nullptr);
  EXPECT_TRUE(circle->m_next->m_name == u"b");
  EXPECT_EQ(circle->m_next->m_next, circle) << "back-reference restores the same object";
  delete circle->m_next;
  delete circle;
}

TEST(CArchive, DamagedObjectStreamsThrow) {
  struct Case {
    const char* what;
    Bytes bytes;
    const CRuntimeClass* requested;
    int cause;
  } cases[] = {
      {"unknown class", {0xFF, 0xFF, 1, 0, 3, 0, 'X', 'y', 'z'}, nullptr, CArchiveException::badClass},
      {"wrong schema", {0xFF, 0xFF, 9, 0, 6, 0, 'C', 'S', 'h', 'a', 'p', 'e'}, nullptr, CArchiveException::badSchema},
      {"class index never seen", {0x05, 0x80}, nullptr, CArchiveException::badIndex},
      {"object index never seen", {0x04, 0x00}, nullptr, CArchiveException::badIndex},
      {"not the class asked for", {0xFF, 0xFF, 1, 0, 6, 0, 'C', 'S', 'h', 'a', 'p', 'e'}, RUNTIME_CLASS(CCircle),
       CArchiveException::badClass},
      {"object cut short", {0xFF, 0xFF, 1, 0, 6, 0, 'C', 'S', 'h', 'a', 'p', 'e', 0xFF, 0xFE, 0xFF, 9, 'a'}, nullptr,
       CArchiveException::endOfFile},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ArchiveCause([&] { Load(c.bytes, [&](CArchive& ar) { ar.ReadObject(c.requested); }); }), c.cause)
        << c.what;
  }
}

// Shapes each holding the next as a new object: n objects, one inside the other.
Bytes NestedShapes(int n) {
  Bytes b = {0xFF, 0xFF, 1, 0, 6, 0, 'C', 'S', 'h', 'a', 'p', 'e', 0};
  for (int i = 1; i < n; ++i) b.insert(b.end(), {0x01, 0x80, 0});
  b.insert(b.end(), {0, 0});
  return b;
}

TEST(CArchive, ObjectsNestedDeeperThanTheLimitAreRefusedNotFollowed) {
  std::vector<std::string> diags;
  const win::DiagnosticSink old =
      win::SetDiagnosticSink([&](std::u16string_view text) { diags.push_back(win::ToUtf8(text)); });
  EXPECT_EQ(ArchiveCause([] { Load(NestedShapes(100000), [](CArchive& ar) { ar.ReadObject(nullptr); }); }),
            CArchiveException::badIndex);
  win::SetDiagnosticSink(old);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_NE(diags[0].find("nested more than 1000 deep"), std::string::npos) << diags[0];

  CObject* top = nullptr;
  Load(NestedShapes(CArchive::kMaxObjectDepth), [&](CArchive& ar) { top = ar.ReadObject(nullptr); });
  UINT count = 0;
  for (auto* shape = static_cast<CShape*>(top); shape;) {
    CShape* next = shape->m_next;
    delete shape;
    shape = next;
    ++count;
  }
  EXPECT_EQ(count, CArchive::kMaxObjectDepth);
}

TEST(CArchive, NonSerialisableClassIsRefused) {
  CNotStored object;
  try {
    Store([&](CArchive& ar) { ar << static_cast<CObject*>(&object); });
    FAIL();
  } catch (CException* e) {
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CNotSupportedException)));
    e->Delete();
  }
}

TEST(CRuntimeClass, RegistryAndDynamicCreation) {
  EXPECT_EQ(CRuntimeClass::FromName("CCircle"), RUNTIME_CLASS(CCircle));
  EXPECT_EQ(CRuntimeClass::FromName(u"CShape"), RUNTIME_CLASS(CShape));
  EXPECT_EQ(CRuntimeClass::FromName("ccircle"), nullptr) << "names are exact";
  EXPECT_EQ(CRuntimeClass::FromName("CNotStored"), nullptr) << "only serialisable classes are registered";
  CObject* made = CRuntimeClass::CreateObject("CCircle");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CNotStored)));
  EXPECT_TRUE(made->IsSerializable());
  delete made;
  EXPECT_EQ(RUNTIME_CLASS(CNotStored)->CreateObject(), nullptr);
}

// ------------------------------------------------------------------------------------ collections

namespace {

struct CNamed : public CObject {
  CNamed() = default;
  CNamed(const CNamed& other) : CObject(), m_name(other.m_name), m_value(other.m_value) {}
  CNamed& operator=(const CNamed& other) {
    m_name = other.m_name;
    m_value = other.m_value;
    return *this;
  }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_name << m_value;
    } else {
      ar >> m_name >> m_value;
    }
  }
  CStringW m_name;
  int32_t m_value = 0;
};

}  // namespace

TEST(Collections, ArrayRoundTripUsesCountAndElementSerialize) {
  CArray<CNamed> array;
  CNamed n;
  n.m_name = u"k";
  n.m_value = 7;
  array.Add(n);
  array.Add(n);
  array[1].m_value = -1;
  const Bytes bytes = Store([&](CArchive& ar) { array.Serialize(ar); });
  const Bytes want = {0x02, 0x00, 0xFF, 0xFE, 0xFF, 0x01, 'k', 0, 7,    0,    0,    0,
                      0xFF, 0xFE, 0xFF, 0x01, 'k',  0,    0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(bytes, want);

  CArray<CNamed> back;
  back.Add(n);  // replaced by what is read
  Load(bytes, [&](CArchive& ar) { back.Serialize(ar); });
  ASSERT_EQ(back.GetSize(), 2);
  EXPECT_EQ(back[0].m_value, 7);
  EXPECT_EQ(back[1].m_value, -1);
  EXPECT_TRUE(back[1].m_name == u"k");

  CStringArray strings;
  for (int i = 0; i < 70000; ++i) strings.Add(i % 2 ? u"x" : u"");
  CStringArray strings2;
  Load(Store([&](CArchive& ar) { strings.Serialize(ar); }), [&](CArchive& ar) { strings2.Serialize(ar); });
  ASSERT_EQ(strings2.GetSize(), 70000);
  EXPECT_TRUE(strings2[69999] == u"x");
}

TEST(Collections, MapRoundTripAndIteration) {
  CMap<CStringW, const char16_t*, int32_t, int32_t> map;
  for (int i = 0; i < 40; ++i) {
    CStringW key;
    key.Format(u"key%d", i);
    map[key] = i;
  }
  map.SetAt(u"key3", 33);
  EXPECT_EQ(map.GetCount(), 40);
  EXPECT_TRUE(map.RemoveKey(u"key4"));
  EXPECT_FALSE(map.RemoveKey(u"key4"));

  int32_t value = 0;
  EXPECT_TRUE(map.Lookup(u"key3", value));
  EXPECT_EQ(value, 33);
  EXPECT_FALSE(map.Lookup(u"nope", value));

  int seen = 0;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    CStringW key;
    map.GetNextAssoc(pos, key, value);
    ++seen;
  }
  EXPECT_EQ(seen, 39);

  CMap<CStringW, const char16_t*, int32_t, int32_t> back;
  const Bytes bytes = Store([&](CArchive& ar) { map.Serialize(ar); });
  EXPECT_EQ(bytes[0], 39);
  Load(bytes, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back.GetCount(), 39);
  for (POSITION pos = map.GetStartPosition(); pos;) {
    CStringW key;
    int32_t v, w = -100;
    map.GetNextAssoc(pos, key, v);
    EXPECT_TRUE(back.Lookup(key, w));
    EXPECT_EQ(v, w);
  }

  CMap<int32_t, int32_t, CStringW, const CStringW&> empty;
  EXPECT_EQ(empty.GetStartPosition(), nullptr);
}

TEST(Collections, ArrayAndListEditing) {
  CDWordArray a;
  a.SetSize(3, 16);
  EXPECT_EQ(a[2], 0u) << "new elements are zero";
  a.InsertAt(1, 9, 2);  // 0 9 9 0 0
  a.RemoveAt(0);        // 9 9 0 0
  a.InsertAt(6, 5);     // 9 9 0 0 0 0 5
  EXPECT_EQ(a.GetUpperBound(), 6);
  EXPECT_EQ(a[6], 5u);
  EXPECT_EQ(a[5], 0u);
  a.Add(a[0]);
  EXPECT_EQ(a[7], 9u);
  try {
    a.RemoveAt(7, 2);
    ADD_FAILURE();
  } catch (CInvalidArgException* e) {
    e->Delete();
  }

  CStringList list;
  list.AddTail(u"b");
  POSITION a1 = list.AddHead(u"a");
  list.InsertAfter(list.Find(u"b"), u"c");
  list.InsertBefore(a1, u"0");
  std::u16string joined;
  for (POSITION pos = list.GetHeadPosition(); pos;) joined += list.GetNext(pos).Str();
  EXPECT_EQ(joined, u"0abc");
  list.RemoveAt(list.FindIndex(1));
  EXPECT_TRUE(list.RemoveHead() == u"0");
  EXPECT_TRUE(list.GetTail() == u"c");
  EXPECT_EQ(list.GetCount(), 2);

  CStringList listBack;
  Load(Store([&](CArchive& ar) { list.Serialize(ar); }), [&](CArchive& ar) { listBack.Serialize(ar); });
  EXPECT_TRUE(listBack.GetHead() == u"b");
  EXPECT_TRUE(listBack.GetTail() == u"c");
}
