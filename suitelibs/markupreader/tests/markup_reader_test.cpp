// The markup reader over the fixture document of the storage implementation, and over damaged
// and foreign files.

#include "suitelibs/markupreader/markup_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "foundation/storage/doc_storage.h"
#include "foundation/streams/memory_stream.h"
#include "platform/win/text.h"
#include "suitelibs/markupstore/tests/fixture_document.h"

namespace fs = std::filesystem;

namespace {

std::u16string W(const fs::path& p) { return win::ToUtf16(p.string()); }

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An archive whose description stream holds text.
void WriteArchive(const fs::path& p, const std::string& description) {
  CDataMemStream stream;
  stream.Write(description.data(), static_cast<UINT>(description.size()));
  ASSERT_TRUE(CKorDocStorage(W(p).c_str(), nullptr).WriteStream(&stream, u".exl", false, true, false));
}

std::u16string TextOf(const CKorCacheAttribute& attr) {
  std::u16string text;
  attr.mValue.Extract(text);
  return text;
}

class MarkupReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kormrdXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    doc = root / "part.nbr";
    ASSERT_TRUE(kor::fixture::WriteFixtureDocument(W(doc)));
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root, doc;
  CMarkupReader reader;
};

TEST_F(MarkupReaderTest, ReadsAttributesServersAndSubDocumentsOfTheFixture) {
  CKorAttrCache attrs;
  attrs[u"MASS"] = CKorCacheAttribute(CAnyAttribute(u"kept"), u"me", 1, 0, false);
  bool children = false;
  ASSERT_TRUE(reader.ObtainAttributes(attrs, W(doc).c_str(), nullptr, &children));
  EXPECT_EQ(reader.GetLastError(), 0);
  EXPECT_TRUE(children);
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_EQ(TextOf(attrs[u"MASS"]), u"kept") << "a name already in the map keeps its entry";
  const CKorCacheAttribute& secret = attrs[u"SECRET"];
  EXPECT_EQ(TextOf(secret), u"x");
  EXPECT_EQ(secret.mOwner, u"alice");
  EXPECT_EQ(secret.mAccess, 2);
  EXPECT_EQ(secret.mState, CKorCacheAttribute::eLoaded);
  EXPECT_TRUE(secret.mInternal);
  EXPECT_EQ(TextOf(attrs[u"CN_NIMBO_PASS"]), u"9,3");

  std::vector<CMarkupReader::TServerEntry> servers;
  ASSERT_TRUE(reader.GetServers(servers, W(doc).c_str(), nullptr, true));
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].m_owner, u"");
  EXPECT_EQ(servers[0].m_path, kor::fixture::kBoltPath) << "a reference path comes back as stored";
  ASSERT_EQ(servers[0].m_attrs.size(), 2u);
  EXPECT_EQ(TextOf(servers[0].m_attrs[u"NIMBO_DOC_TYPE"]), u"Modeler");
  EXPECT_EQ(TextOf(servers[0].m_attrs[u"QUANTITY_ATTR"]), u"2");
  EXPECT_EQ(servers[1].m_owner, u"R1");
  EXPECT_EQ(servers[1].m_path, kor::fixture::kFramePath);
  EXPECT_TRUE(servers[1].m_attrs.empty());
  servers.clear();
  ASSERT_TRUE(reader.GetServers(servers, W(doc).c_str(), nullptr, false));
  EXPECT_TRUE(servers[0].m_attrs.empty());

  std::vector<CMarkupReader::TSubDocEntry> subs;
  ASSERT_TRUE(reader.GetSubdocuments(subs, W(doc).c_str(), true));
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0].m_id, u"R1");
  EXPECT_EQ(TextOf(subs[0].m_attrs[u"CN_TITLE"]), u"Sheet 1");
  EXPECT_EQ(TextOf(subs[0].m_attrs[u"NIMBO_DOC_TYPE"]), u"Sheet");

  EXPECT_TRUE(reader.IsExpandable(W(doc).c_str(), u""));
  EXPECT_TRUE(reader.IsExpandable(W(doc).c_str(), u"R1"));
  EXPECT_FALSE(reader.IsExpandable(W(doc).c_str(), u"R2"));
  EXPECT_EQ(reader.GetLastError(), 0);
}

TEST_F(MarkupReaderTest, AnAttributeTemplateIsReadOnItsOwn) {
  const fs::path tmpl = root / "Modeler.exl";
  WriteBytes(tmpl,
             "<?xml version=\"1.0\"?><KorDescription version=\"1\"><Document sub=\"\"><Attributes>"
             "<Attr name=\"COLOR\" type=\"3\" data=\"BwAAAA==\" section=\"System\" access=\"0\"/>"
             "</Attributes></Document></KorDescription>");
  CKorAttrCache attrs;
  bool children = true;
  ASSERT_TRUE(reader.ObtainAttributes(attrs, W(tmpl).c_str(), nullptr, &children));
  EXPECT_FALSE(children);
  EXPECT_EQ(TextOf(attrs[u"COLOR"]), u"7");
}

// Each kind of file the reader cannot read gives false and its error; the first three count as
// unreadable files, the file is never changed.
TEST_F(MarkupReaderTest, DamagedAndForeignFilesGiveTheirErrors) {
  const std::string whole = ReadBytes(doc);
  WriteBytes(root / "cut.nbr", whole.substr(0, whole.size() / 2));
  WriteBytes(root / "foreign.nbr", "plain text, no archive");
  WriteBytes(root / "empty.nbr", "");
  WriteArchive(root / "badxml.nbr", "<KorDescription version=\"1\"><Document");
  WriteArchive(root / "version2.nbr", "<KorDescription version=\"2\"/>");
  WriteArchive(root / "twosubs.nbr",
               "<KorDescription version=\"1\"><Document sub=\"\"/><Document sub=\"\"/></KorDescription>");
  WriteBytes(root / "broken.exl", "<KorDescription version=\"1\">");
  struct Case {
    const char* file;
    HRESULT error;
  };
  for (const Case& c : {Case{"cut.nbr", STG_E_DOCFILECORRUPT}, Case{"foreign.nbr", STG_E_FILEALREADYEXISTS},
                        Case{"badxml.nbr", CMarkupReader::kDamagedDescription},
                        Case{"version2.nbr", CMarkupReader::kDamagedDescription},
                        Case{"twosubs.nbr", CMarkupReader::kDamagedDescription},
                        Case{"broken.exl", CMarkupReader::kDamagedDescription},
                        Case{"missing.nbr", STG_E_FILENOTFOUND}, Case{"empty.nbr", STG_E_FILENOTFOUND}}) {
    SCOPED_TRACE(c.file);
    const fs::path file = root / c.file;
    const std::string before = fs::exists(file) ? ReadBytes(file) : "";
    CKorAttrCache attrs;
    EXPECT_FALSE(reader.ObtainAttributes(attrs, W(file).c_str(), nullptr));
    EXPECT_EQ(reader.GetLastError(), c.error);
    EXPECT_TRUE(attrs.empty());
    std::vector<CMarkupReader::TServerEntry> servers;
    EXPECT_FALSE(reader.GetServers(servers, W(file).c_str(), nullptr, true));
    EXPECT_FALSE(reader.IsExpandable(W(file).c_str(), u""));
    EXPECT_EQ(reader.GetLastError(), c.error);
    if (fs::exists(file)) {
      EXPECT_EQ(ReadBytes(file), before);
    }
  }
  CKorAttrCache attrs;
  EXPECT_TRUE(reader.ObtainAttributes(attrs, W(doc).c_str(), nullptr));
  EXPECT_EQ(reader.GetLastError(), 0) << "a good read clears the error";
}

}  // namespace
