#pragma once
// The client layer: the process-wide facade through which applications and the document model
// reach documents. It forwards document questions to the server layer by run-time index, keeps
// the storage implementation, and talks to the host (main window notices, document templates).

#include <string>
#include <vector>

#include "vault/client/blocks/pdm_clnt2model_int.h"
#include "vault/client/ids/persistent_doc_id.h"
#include "vault/client/ids/run_time_doc_id.h"
#include "vault/server/cache_attribute.h"
#include "vault/server/dm_types.h"
#include "vault/server/pdm_clnt2srvr_int.h"

class CKorAppModel;
class CKorLoadLevelHandle;
class CKorStorageImpl;
class CKorAttrDataBlock;
class CDocTemplate;
class IRTDataBlockHandler;

// The facade implements the interfaces through which the document model below calls back into it
// (blocks/pdm_clnt2model_int.h) and the one through which the server layer does.
class CKorPdmClntLayer : public CKorPdmClnt2ModelInt, public CKorPdmClnt2SrvrInt {
 public:
  // The facade, created on the first call; never null.
  static CKorPdmClntLayer* Instance();
  static bool IsInitialized() { return mInstance != nullptr; }

  // markupstore's storage implementation, made on the first call and kept; callers never free it.
  CKorStorageImpl* GetStorageImpl() const override;

  // The database version of the document's pass text; of the running build for an invalid id.
  int CalcDocDBVersion(const CKorRunTimeDocId& id) const override;
  // The database version written in a pass text such as "9,0306,0651,973" (651).
  static int PassToDBVersion(const std::u16string& pass);

  // Forbids saving the document and posts "WM_ALERT_NOT_SAVABLE" to the main window with
  // widgetres string 961, two line breaks and the document's title.
  void RestrictSave(const CKorRunTimeDocId& id) const override;

  // CKorPdmClnt2AppInt
  bool AC_IsSaveApproved(const CKorRunTimeDocId& id, bool& lockTaken) const override;
  eAccessStatus_ AC_GetAccess(const CKorRunTimeDocId& id, eAccessMode_ mode) const override;
  void AC_UnlockDocument(const CKorRunTimeDocId& id) const override;
  // 2 full access (also for a new document), 1 read only, 4 saving forbidden.
  int AC_GetModelAccess(const CKorRunTimeDocId& id) const override;
  void UpdateConcurrencyStatus(const CKorRunTimeDocId& id) override;
  eLockResult_ AC_GetLockResult(const CKorRunTimeDocId& id) const override;

  // CKorPdmClnt2MfcInt
  bool CloseAppModel(CKorLoadLevelHandle& handle) override;
  // Removes a sub-application's model from the table of open documents and deletes it; false for
  // null.
  bool FinalRemoveSubApp(const CKorAppModel* model) override;
  // The host shows the model's document in a window of its type's template.
  bool CheckPreview(CKorAppModel* model) override;

  // The named file in the product's data folder.
  std::u16string GetFileByDataPath(const std::u16string& name) const override;

  // The block's map becomes a copy of the document's cached attributes.
  void FillAttrDataBlock(const CKorRunTimeDocId& id, CKorAttrDataBlock* block) const override;

  // CKorPdmClnt2DobInt
  void DobSave(const CKorRunTimeDocId& id) const override;
  void DobClose(const CKorRunTimeDocId& id) const override;
  CKorRunTimeDocId DobGetRelation(const CKorRunTimeDocId& id, const CKorPersistentDocId& link) const override;
  void DobAttributeUpdate(const CKorRunTimeDocId& id, const CKorAttrList& attributes, const std::u16string& section,
                          KORDM::_DM_ACCESS_MODE mode) const override;
  void DobAttributeRetrieve(const CKorRunTimeDocId& id, CKorAttrList& attributes,
                            const std::u16string& section) const override;
  void LinkAttributeRetrieve(const CKorRunTimeDocId& id, const CKorPersistentDocId& link, CKorAttrList& attributes,
                             const std::u16string& section) const override;
  void DobLinkRetrieve(std::vector<CKorRunTimeDocId>& result, const CKorRunTimeDocId& id,
                       const std::vector<std::u16string>& types, bool includeSelf) const override;
  CKorPersistentDocId DobFindLink(const CKorRunTimeDocId& client, const CKorRunTimeDocId& server) const override;

  // Single values through the list operations; a read leaves the output alone unless exactly one
  // attribute comes back.
  void DobStringAttributeRetrieve(const CKorRunTimeDocId& id, const std::u16string& name, std::u16string& value,
                                  const std::u16string& section) const override;
  void DobStringAttributeUpdate(const CKorRunTimeDocId& id, const std::u16string& name, const std::u16string& value,
                                const std::u16string& section, int mode) const override;
  void DobIntAttributeRetrieve(const CKorRunTimeDocId& id, const std::u16string& name, int& value,
                               const std::u16string& section) const override;
  void DobIntAttributeUpdate(const CKorRunTimeDocId& id, const std::u16string& name, int value,
                             const std::u16string& section, int mode) const override;

  // The host's document template whose document name is the type; null when none.
  CDocTemplate* GetTemplateByType(const std::u16string& type) const override;
  // The default template document of the type and units ("<data>/Templates/Default/Part_mm.tmpl");
  // empty for "Sheet" and "NC-Setup". The reference stays valid until the next call.
  const std::u16string& ObtainDefaultDocTmplPath(const std::u16string& type, UNITS units) const override;

  // "prefix::name", or name alone when the prefix is empty.
  static std::u16string MakeQualifiedName(const std::u16string& prefix, const std::u16string& name);
  // Registers the handler of run-time text or binary data under the qualified name; the handler
  // stays the caller's.
  static void AppRegisterTextData(const std::u16string& application, const std::u16string& name,
                                  IRTDataBlockHandler* handler);
  static void AppRegisterBinaryData(const std::u16string& application, const std::u16string& name,
                                    IRTDataBlockHandler* handler);

  // CKorPdmClnt2SrvrInt
  bool isOpened(int rti) override;
  void* GetCurEnvironment() override { return nullptr; }
  void SetEnvironment(void*) override {}
  std::u16string GetDefaultTitleByType(const std::u16string& kind) override;
  std::u16string ObtainDocPlacement(const std::u16string& kind, std::u16string& name,
                                    std::u16string& folder) override;
  bool ReconnectByPath(const std::u16string& path) override;
  void NotifyConcurrencyChange(const std::u16string& path, bool all) override;

  ~CKorPdmClntLayer() override = default;

 private:
  CKorPdmClntLayer();
  CKorPdmClntLayer(const CKorPdmClntLayer&) = default;
  CKorPdmClntLayer& operator=(const CKorPdmClntLayer&) = default;

  mutable CKorStorageImpl* mStorageImpl = nullptr;

  static CKorPdmClntLayer* mInstance;
};
