// Document descriptions made from the prototype registered for a document's type.

#include "vault/client/blocks/doc_factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "vault/client/blocks/document.h"
#include "vault/client/ids/run_time_doc_id.h"
#include "vault/server/pdm_server.h"
#include "vault/server/tests/vault_test_env.h"

namespace {

// A description that tells which prototype made it.
class TaggedDocument : public CKorDocument {
 public:
  explicit TaggedDocument(int tag) : mTag(tag) {}
  CKorDocument* Create() override { return new TaggedDocument(mTag); }
  int mTag;
};

class DocFactoryTest : public vaulttest::VaultEnv {
 protected:
  CKorRunTimeDocId Doc(const std::u16string& type) {
    return CKorPdmServer::StInstance()->DobCreate(type, UNITS_MM, type + u"doc", Path("docs"), eCreateNotConflicting,
                                                  false, u"");
  }
  static int Tag(CKorDocument* made) {
    std::unique_ptr<CKorDocument> owned(made);
    auto* tagged = dynamic_cast<TaggedDocument*>(made);
    return tagged ? tagged->mTag : 0;
  }
};

TEST_F(DocFactoryTest, DescriptionsComeFromTheFirstPrototypeOfTheType) {
  static TaggedDocument part1(1), part2(2), assembly(3), lower(4);
  CKorDocFactory* factory = CKorDocFactory::Instance();
  EXPECT_EQ(CKorDocFactory::Instance(), factory);
  factory->RegisterDocument(u"Part", &part1);
  factory->RegisterDocument(u"Part", &part2);
  factory->RegisterDocument(u"Assembly", &assembly);
  factory->RegisterDocument(u"part", &lower);

  EXPECT_EQ(Tag(factory->CreateDocument(Doc(u"Part"), false)), 1);
  EXPECT_EQ(Tag(factory->CreateDocument(Doc(u"part"), false)), 4);
  EXPECT_EQ(factory->CreateDocument(Doc(u"Drafting"), false), nullptr);
  EXPECT_EQ(factory->CreateDocument(CKorRunTimeDocId(), false), nullptr);  // no type at all
}

TEST_F(DocFactoryTest, RelatedDescriptionsNeedARelationAndTheLastOneHolds) {
  static TaggedDocument part(1), assembly(2), drafting(3);
  CKorDocFactory* factory = CKorDocFactory::Instance();
  factory->RegisterDocument(u"Part", &part);
  factory->RegisterDocument(u"Assembly", &assembly);
  factory->RegisterDocument(u"Drafting", &drafting);
  const CKorRunTimeDocId id = Doc(u"Part");

  EXPECT_EQ(factory->CreateDocument(id, true), nullptr);  // a prototype but no relation
  factory->RelateDocuments(u"Part", u"Drafting");
  factory->RelateDocuments(u"Part", u"Assembly");
  EXPECT_EQ(Tag(factory->CreateDocument(id, true)), 2);
  factory->RelateDocuments(u"Part", u"Sheet");
  EXPECT_EQ(factory->CreateDocument(id, true), nullptr);  // related type without prototype
}

}  // namespace
