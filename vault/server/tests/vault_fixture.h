#pragma once
// Documents of the vault tests written through the vault's description object (KorDdl), as the
// object store keeps them, and the one vault most tests load:
//
//   p/asm.nbr        "Assembly", units "MM" (read as inches), topology number "x"; links "1" to
//                    parts\a.nbr and "2" to parts\b.nbr (relative paths, "1" used twice), the
//                    sub-document "S1" ("Sheet") linked under its id, and the pin table
//                    "InputPins.B" with the pin 7.K to parts\a.nbr
//   p/parts/a.nbr    "Modeler"
//   p/parts/b.nbr    "Modeler"
//   data/Templates/<kind>.exl  attribute templates of "Modeler", "Assembly", "Drafting" and "NC",
//                    each with "TMPL_KIND" = the kind and "TMPL_SHARED" = "yes"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/atl_ptr.h"
#include "platform/win/text.h"
#include "suitelibs/vaultobjects/vaultobjects.h"
#include "vault/interfaces/kordm.h"
#include "vault/server/object_store.h"

namespace vaulttest {

struct DdlAttr {
  std::u16string name;
  std::u16string value;
  KORDM::_ATTR_TYPES type = KORDM::ATTR_TYPE_STRING;
  std::u16string owner = u"System";
  KORDM::_DM_ACCESS_MODE access = KORDM::ACCESS_MODE_READ;
};

// A new document (or attribute template, for a path ending ".exl") written when Save is called.
class DdlDocument {
 public:
  explicit DdlDocument(const std::u16string& path) : mDdl(CKorObjectStore::Create<KORDM::IKorDdl>(KORDM::CLSID_KorDdl)) {
    KORDM::_RESULT result = KORDM::RESULT_FAILED;
    EXPECT_EQ(mDdl->Create(CComBSTR(path.c_str()), &result), S_OK);
    EXPECT_EQ(result, KORDM::RESULT_SUCCEEDED) << win::ToUtf8(path);
  }

  DdlDocument& Attributes(const std::vector<DdlAttr>& attributes) {
    CComPtr<KORDM::IAttributeSection> section;
    EXPECT_EQ(mDdl->ObtainAttributeSection(&section), S_OK);
    Add(section, attributes);
    return *this;
  }
  // A server (link) of the document, or of its sub-document subId.
  DdlDocument& Server(const std::u16string& name, const std::vector<DdlAttr>& attributes,
                      const std::u16string& subId = {}) {
    CComPtr<KORDM::IServerSection> servers;
    if (subId.empty()) {
      EXPECT_EQ(mDdl->ObtainServerSection(&servers), S_OK);
    } else {
      EXPECT_EQ(SubDoc(subId)->ObtainServerSection(&servers), S_OK);
    }
    CComPtr<KORDM::IServer> server;
    EXPECT_EQ(servers->AddElem(CComBSTR(name.c_str()), &server), S_OK);
    CComPtr<KORDM::IAttributeSection> section;
    EXPECT_EQ(server->ObtainAttributeSection(&section), S_OK);
    Add(section, attributes);
    return *this;
  }
  DdlDocument& SubDocument(const std::u16string& id, const std::vector<DdlAttr>& attributes) {
    CComPtr<KORDM::IAttributeSection> section;
    EXPECT_EQ(SubDoc(id)->ObtainAttributeSection(&section), S_OK);
    Add(section, attributes);
    return *this;
  }
  // An entry of a translation table (made when missing).
  DdlDocument& Table(const std::u16string& id, const std::u16string& key, const std::u16string& value, bool isId = false) {
    CComPtr<KORDM::ITrnTableSection> tables;
    EXPECT_EQ(mDdl->ObtainTrnTableSection(&tables), S_OK);
    CComPtr<KORDM::ITrnTable> table;
    EXPECT_EQ(tables->AddElem(CComBSTR(id.c_str()), &table), S_OK);
    CComQIPtr<KORDM::ITrnTable1> typed(table);
    EXPECT_EQ(typed->AddElemWithType(CComBSTR(key.c_str()), CComBSTR(value.c_str()), isId ? 1 : 0), S_OK);
    return *this;
  }
  void Save() {
    KORDM::_RESULT result = KORDM::RESULT_FAILED;
    EXPECT_EQ(mDdl->Save(&result), S_OK);
    EXPECT_EQ(result, KORDM::RESULT_SUCCEEDED);
  }

 private:
  CComPtr<KORDM::ISubDoc> SubDoc(const std::u16string& id) {
    CComPtr<KORDM::ISubDocSection> subs;
    EXPECT_EQ(mDdl->ObtainSubDocSection(&subs), S_OK);
    CComPtr<KORDM::ISubDoc> sub;
    if (subs->GetElemById(CComBSTR(id.c_str()), &sub) != S_OK || !sub) {
      EXPECT_EQ(subs->AddElem(CComBSTR(id.c_str()), &sub), S_OK);
    }
    return sub;
  }
  static void Add(KORDM::IAttributeSection* section, const std::vector<DdlAttr>& attributes) {
    for (const DdlAttr& a : attributes) {
      CComPtr<KORDM::IAttributeObj> element;
      EXPECT_EQ(section->AddElem(CComBSTR(a.name.c_str()), CComBSTR(a.value.c_str()), a.type, CComBSTR(a.owner.c_str()),
                                 a.access, &element),
                S_OK)
          << win::ToUtf8(a.name);
    }
  }

  CComPtr<KORDM::IKorDdl> mDdl;
};

inline std::u16string U(const std::filesystem::path& path) { return win::ToUtf16(path.string()); }

inline void WriteTemplates(const std::filesystem::path& data) {
  std::filesystem::create_directories(data / "Templates");
  for (const char16_t* kind : {u"Modeler", u"Assembly", u"Drafting", u"NC"})
    DdlDocument(U(data / "Templates") + u"/" + kind + u".exl")
        .Attributes({{u"TMPL_KIND", kind}, {u"TMPL_SHARED", u"yes"}})
        .Save();
}

inline void WriteVault(const std::filesystem::path& root) {
  const std::filesystem::path p = root / "p";
  std::filesystem::create_directories(p / "parts");
  for (const char* part : {"a.nbr", "b.nbr"})
    DdlDocument(U(p / "parts" / part)).Attributes({{u"NIMBO_DOC_TYPE", u"Modeler"}, {u"CN_UNITS_OF_MEASURE", u"mm"}}).Save();
  DdlDocument(U(p / "asm.nbr"))
      .Attributes({{u"NIMBO_DOC_TYPE", u"Assembly"},
                   {u"CN_UNITS_OF_MEASURE", u"MM"},
                   {u"ASSOSIAT_TOPOLOGY", u"x"},
                   {u"Material", u"Oak"}})
      .Server(u"1", {{u"NIMBO_DOC_TYPE", u"Modeler"}, {u"QUANTITY_ATTR", u"2", KORDM::ATTR_TYPE_LONG}})
      .Server(u"2", {{u"NIMBO_DOC_TYPE", u"Modeler"}})
      .Server(u"S1", {{u"QUANTITY_ATTR", u"1", KORDM::ATTR_TYPE_LONG}})
      .SubDocument(u"S1", {{u"NIMBO_DOC_TYPE", u"Sheet"}, {u"CN_TITLE", u"Sheet 1"}})
      .Table(u"Root", u"1", u"parts\\a.nbr")
      .Table(u"Root", u"2", u"parts\\b.nbr")
      .Table(u"Root", u"S1", u"S1")
      .Table(u"InputPins.B", u"7.K", u"parts\\a.nbr")
      .Table(u"InputPins.B", u"8", u"{00000000-0000-0000-0000-000000000000}", true)
      .Save();
}

}  // namespace vaulttest
