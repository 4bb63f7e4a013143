#pragma once
// The client layer as the document model reaches it. The client layer (client_layer/) sits above
// the blocks, the models, the descriptions and the table of open documents, yet all of them call
// back into it: for the storage implementation, for document attributes, access and locks, for
// document templates and for the removal of closed models. They do so through these interfaces,
// which the client layer's facade (CKorPdmClntLayer) implements; the facade registers its maker
// at module start, and Instance makes the facade on the first call, wherever that comes from.
//
// The interfaces the table of open documents hands out (CKorDTM::PDMfcInt and the others) are
// declared here as well, so that the table needs no more of the client layer than this.

#include <string>
#include <vector>

#include "vault/client/ids/persistent_doc_id.h"
#include "vault/client/ids/run_time_doc_id.h"
#include "vault/server/cache_attribute.h"
#include "vault/server/dm_types.h"

class CDocTemplate;
class CKorAppModel;
class CKorAttrDataBlock;
class CKorLoadLevelHandle;
class CKorStorageImpl;

class CKorPdmClnt2MfcInt {
 public:
  virtual ~CKorPdmClnt2MfcInt() = default;
  // Closes the document of the last handle on it and deletes its model.
  virtual bool CloseAppModel(CKorLoadLevelHandle& handle) = 0;
};

class CKorPdmClnt2AppInt {
 public:
  virtual ~CKorPdmClnt2AppInt() = default;
  virtual bool AC_IsSaveApproved(const CKorRunTimeDocId& id, bool& lockTaken) const = 0;
  virtual eAccessStatus_ AC_GetAccess(const CKorRunTimeDocId& id, eAccessMode_ mode) const = 0;
  virtual void AC_UnlockDocument(const CKorRunTimeDocId& id) const = 0;
  virtual int AC_GetModelAccess(const CKorRunTimeDocId& id) const = 0;
  virtual void UpdateConcurrencyStatus(const CKorRunTimeDocId& id) = 0;
};

class CKorPdmClnt2BatchInt {
 public:
  virtual ~CKorPdmClnt2BatchInt() = default;
};

class CKorPdmClnt2SubAppInt {
 public:
  virtual ~CKorPdmClnt2SubAppInt() = default;
};

class CKorPdmClnt2DobInt {
 public:
  virtual ~CKorPdmClnt2DobInt() = default;
  virtual void DobSave(const CKorRunTimeDocId& id) const = 0;
  virtual void DobClose(const CKorRunTimeDocId& id) const = 0;
  virtual CKorRunTimeDocId DobGetRelation(const CKorRunTimeDocId& id, const CKorPersistentDocId& link) const = 0;
  virtual void DobAttributeUpdate(const CKorRunTimeDocId& id, const CKorAttrList& attributes,
                                  const std::u16string& section, KORDM::_DM_ACCESS_MODE mode) const = 0;
  virtual void DobAttributeRetrieve(const CKorRunTimeDocId& id, CKorAttrList& attributes,
                                    const std::u16string& section) const = 0;
  virtual void LinkAttributeRetrieve(const CKorRunTimeDocId& id, const CKorPersistentDocId& link,
                                     CKorAttrList& attributes, const std::u16string& section) const = 0;
  // Appends the documents the document links to (of those types when types is not empty).
  virtual void DobLinkRetrieve(std::vector<CKorRunTimeDocId>& result, const CKorRunTimeDocId& id,
                               const std::vector<std::u16string>& types, bool includeSelf) const = 0;
  virtual CKorPersistentDocId DobFindLink(const CKorRunTimeDocId& client, const CKorRunTimeDocId& server) const = 0;
};

class CKorPdmClnt2ModelInt : public CKorPdmClnt2MfcInt,
                             public CKorPdmClnt2AppInt,
                             public CKorPdmClnt2BatchInt,
                             public CKorPdmClnt2SubAppInt,
                             public CKorPdmClnt2DobInt {
 public:
  using TMaker = CKorPdmClnt2ModelInt* (*)();

  // The client layer registers its maker with one static object at module start.
  class CRegister {
   public:
    explicit CRegister(TMaker maker) { Maker() = maker; }
  };

  // The client layer, made on the first call; null only before the client layer has registered.
  static CKorPdmClnt2ModelInt* Instance();

  // markupstore's storage implementation, made on the first call and kept; callers never free it.
  virtual CKorStorageImpl* GetStorageImpl() const = 0;
  // The database version of the document's pass text; of the running build for an invalid id.
  virtual int CalcDocDBVersion(const CKorRunTimeDocId& id) const = 0;
  // Forbids saving the document and tells the main window so.
  virtual void RestrictSave(const CKorRunTimeDocId& id) const = 0;
  virtual eLockResult_ AC_GetLockResult(const CKorRunTimeDocId& id) const = 0;
  // The named file in the product's data folder.
  virtual std::u16string GetFileByDataPath(const std::u16string& name) const = 0;
  // Removes a sub-application's model from the table of open documents and deletes it; false for
  // null.
  virtual bool FinalRemoveSubApp(const CKorAppModel* model) = 0;
  // The host shows the model's document in a window of its type's template.
  virtual bool CheckPreview(CKorAppModel* model) = 0;
  // The block's map becomes a copy of the document's cached attributes.
  virtual void FillAttrDataBlock(const CKorRunTimeDocId& id, CKorAttrDataBlock* block) const = 0;
  // Single values through the list operations; a read leaves the output alone unless exactly one
  // attribute comes back.
  virtual void DobStringAttributeRetrieve(const CKorRunTimeDocId& id, const std::u16string& name,
                                          std::u16string& value, const std::u16string& section) const = 0;
  virtual void DobStringAttributeUpdate(const CKorRunTimeDocId& id, const std::u16string& name,
                                        const std::u16string& value, const std::u16string& section,
                                        int mode) const = 0;
  virtual void DobIntAttributeRetrieve(const CKorRunTimeDocId& id, const std::u16string& name, int& value,
                                       const std::u16string& section) const = 0;
  virtual void DobIntAttributeUpdate(const CKorRunTimeDocId& id, const std::u16string& name, int value,
                                     const std::u16string& section, int mode) const = 0;
  // The host's document template whose document name is the type; null when none.
  virtual CDocTemplate* GetTemplateByType(const std::u16string& type) const = 0;
  // The default template document of the type and units; the reference stays valid until the
  // next call.
  virtual const std::u16string& ObtainDefaultDocTmplPath(const std::u16string& type, UNITS units) const = 0;

 private:
  static TMaker& Maker();
};
