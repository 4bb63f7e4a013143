// Making objects of the vault's object store: created by class id, run and asked for the
// interface; a missing interface is a plain failure, any other failure a COM error.

#include "vault/server/object_store.h"

#include <gtest/gtest.h>

#include "platform/com/com_error.h"
#include "vault/interfaces/kordm.h"

namespace {

using namespace KORDM;

TEST(ObjectStore, MakesTheStoresObjectsAndRaisesEveryFailureButAMissingInterface) {
  CComPtr<IKorDdl> description = CKorObjectStore::Create<IKorDdl>(CLSID_KorDdl);
  ASSERT_TRUE(description);
  _RESULT result = RESULT_SUCCEEDED;
  EXPECT_EQ(description->Load(nullptr, &result), S_OK);
  EXPECT_EQ(result, RESULT_INVALIDARG);
  EXPECT_TRUE(CKorObjectStore::Create<ICatTmplBuilder>(CLSID_CatTmplBuilder));

  EXPECT_FALSE(CKorObjectStore::Create<ITreeService>(CLSID_KorDdl)) << "the object lacks the interface";
  const CLSID unknown = kor::detail::GuidLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  try {
    CKorObjectStore::Create<IKorDdl>(unknown);
    ADD_FAILURE() << "no COM error for a class nobody registered";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), REGDB_E_CLASSNOTREG);
  }
}

}  // namespace
