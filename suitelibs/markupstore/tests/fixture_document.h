#pragma once
// The fixture document of the description readers' tests, written by the storage implementation:
// document attributes, two blocks (the text block "Sets" and the binary block "AcisDataBlock" with
// its stream ".sab"), a server "bolt" of the document, and a sub-document "R1" with its title, its
// kind and a server "frame" of its own.

#include <string>

#include "foundation/streams/memory_stream.h"
#include "foundation/storage/doc_storage.h"
#include "suitelibs/markupstore/storage_impl.h"

namespace kor::fixture {

inline constexpr const char16_t* kSetsBody = u"line one\r\nline two\r\n";
inline constexpr const char* kSabBytes = "solid body bytes";
inline constexpr const char16_t* kBoltPath = u"../lib/bolt.nbr";
inline constexpr const char16_t* kFramePath = u"/parts/frame.nbr";
inline constexpr double kMass = 1.5;

// False when any step of the storage implementation fails.
inline bool WriteFixtureDocument(const std::u16string& path) {
  CKorStorageImpl* impl = CreateStorageImplementation();
  CKorStorageContext* c = impl->OpenContext(CKorStorageImpl::eModeWrite, path.c_str(), nullptr);
  bool ok = c != nullptr;
  auto attrs = [&](CKorStorageImpl::HSECTION s, auto&&... puts) {
    ok = ok && s != 0;
    if (ok) ((ok = ok && impl->PutAttr(s, puts.name, puts.value, puts.owner, puts.access)), ...);
    impl->CloseSection(s);
  };
  struct Put {
    std::u16string name;
    CAnyAttribute value;
    std::u16string owner;
    int32_t access;
  };
  if (ok) {
    attrs(impl->OpenAttrSection(c, u""), Put{u"CN_NIMBO_PASS", CAnyAttribute(u"9,3"), u"System", 2},
          Put{u"MASS", CAnyAttribute(kMass), u"System", 0}, Put{u"SECRET", CAnyAttribute(u"x"), u"alice", 2});
    ok = ok && impl->WriteBlock(c, u"", TDataBlkId(0, u"Sets", u"SetDataBlock"), kSetsBody);
    CDataMemStream body;
    body.Write(kSabBytes, static_cast<UINT>(std::char_traits<char>::length(kSabBytes)));
    ok = ok && impl->GetContextStorage(c)->WriteStream(&body, u".sab", false, true, true);
    ok = ok && impl->WriteBlock(c, u"", TDataBlkId(1, u"AcisDataBlock"), u".sab");
    ok = ok && impl->AddServer(c, u"", u"bolt") && impl->WriteServerEntry(c, u"", u"bolt", TStgFileRef{kBoltPath, u"", {4, -1}}, 0);
    attrs(impl->OpenServerAttrSection(c, u"", u"bolt"), Put{u"QUANTITY_ATTR", CAnyAttribute(2), u"System", 0},
          Put{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Modeler"), u"System", 0});
    ok = ok && impl->AddSubDocument(c, u"R1");
    attrs(impl->OpenAttrSection(c, u"R1"), Put{u"CN_TITLE", CAnyAttribute(u"Sheet 1"), u"System", 0},
          Put{u"NIMBO_DOC_TYPE", CAnyAttribute(u"Sheet"), u"System", 0});
    ok = ok && impl->AddServer(c, u"R1", u"frame") &&
         impl->WriteServerEntry(c, u"R1", u"frame", TStgFileRef{kFramePath, u"", {}}, 0);
    ok = ok && impl->CommitContext(c, {}, false, false, nullptr);
  }
  if (c) impl->ReleaseContext(c);
  CKorDocStorage(path.c_str(), nullptr).DeleteTempFolder(nullptr);
  delete impl;
  return ok;
}

}  // namespace kor::fixture
