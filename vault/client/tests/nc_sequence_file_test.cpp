// An NC sequence file is stored and read back through the server layer and the storage
// implementation, with its carrier type among the document's attributes.

#include "vault/client/client_layer/nc_sequence_file.h"

#include <gtest/gtest.h>

#include "vault/client/client_layer/pdm_clnt_layer.h"
#include "vault/server/pdm_server.h"
#include "vault/server/tests/vault_test_env.h"

namespace {

class NcSequenceFileTest : public vaulttest::VaultEnv {};

TEST_F(NcSequenceFileTest, StoredFilesReloadWithTheirTypeAndAttributes) {
  CKorPdmClntLayer::Instance();
  const std::u16string path = Path("docs/drill.nbr");
  int created = -1;
  {
    CNcSequenceFileHandler file;
    ASSERT_TRUE(file.Initialize(u"NC", UNITS_INCH, u"drill"));
    created = file.GetRti();
    ASSERT_TRUE(file.PutAttributes({{u"Tools", CAnyAttribute(3)}}, u"System", KORDM::ACCESS_MODE_READ));
    ASSERT_TRUE(file.StoreCarrier(path));
    EXPECT_EQ(file.GetRti().GetGenName(), path);  // the temporary document moved to its file
  }
  EXPECT_FALSE(CKorRunTimeDocId(created).IsValid());  // closing the carrier let the document go

  CNcSequenceFileHandler loaded;
  ASSERT_TRUE(loaded.LoadCarrier(path));
  EXPECT_NE(loaded.GetRti(), CKorRunTimeDocId(created));
  EXPECT_EQ(loaded.GetRti().GetType(), u"NC");
  EXPECT_EQ(loaded.GetRti().GetDocumentUnits(), UNITS_INCH);
  CKorAttrList attributes = {{u"APP::UserInterfaceId", {}}, {u"Tools", {}}};
  ASSERT_TRUE(loaded.GetAttributes(attributes, u"System"));
  EXPECT_EQ(attributes[0].second, CAnyAttribute(u"NC_SEQUENCE_FILE"));
  EXPECT_EQ(attributes[1].second, CAnyAttribute(3));

  CNcSequenceFileHandler missing;
  EXPECT_FALSE(missing.LoadCarrier(Path("docs/none.nbr")));
}

}  // namespace
