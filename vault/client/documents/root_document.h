#pragma once
// Top-level documents and the documents that live inside them. A document file holds one
// top-level document (the blocks of the empty sub id) and any number of sub-documents (the blocks
// of the link name under which the container knows each). CKorRootDocument creates a document
// from its template, opens a stored one with its sub-documents, verifies and saves it, and keeps
// the preferences and preview of top-level files; CKorSubDocument describes a sub-document.
// Applications derive their descriptions from these two and register them with the factory.

#include <string>
#include <vector>

#include "vault/client/blocks/document.h"

class CKorLoadLevelHandle;

class CKorRootDocument : public CKorDocument {
 public:
  eSaveStatus_ VerifySave(CKorAppModel* model, _DOCOPER operation) override;
  // "PrfDataBlock", "JpgDataBlock" and "IconsDataBlock".
  void AddSpecificDataBlocks(std::vector<TDataBlkId>& ids) override;
  // For "NC" and "Drafting" documents the number of distinct link names of their sub-documents.
  int GetModelersQuantity(CKorAppModel* model) override;

  // --- Added virtual operations, in slot order ---
  virtual bool VerifySaveApp(CKorAppModel*, _DOCOPER) { return true; }
  // Builds the model's preference set from the block (from the default preference file for a
  // default template, or when the block's own preferences cannot be read).
  bool Fill_PrfDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation) override;
  bool IsChanged_PrfDataBlock(CDataBlkAccessor* accessor) override;
  bool FillPFM(CDataBlkAccessor*, _DOCOPER) override { return false; }
  void FormatPFM(CDataBlkAccessor*, _DOCOPER) override {}
  bool IsPFMChanged(CDataBlkAccessor*) override { return false; }
  bool CleanPFM(CDataBlkAccessor*) override { return true; }
  // The preference categories (separated by ';') the application keeps in its documents.
  virtual void BuildPrefCategories(std::u16string& categories) { categories.clear(); }
  virtual void GetInitParams4Sub(std::u16string&, std::u16string&) {}

  // --- Whole documents ---
  // A new document as a copy of its template ("Kor_V_CREATED_FROM_TMPL"), held by handle at level.
  CKorAppModel* New(const CKorRunTimeDocId& id, int level, CKorLoadLevelHandle& handle, bool flag);
  // Opens the document stored at sourceName (the document itself when empty) with its
  // sub-documents, held by handle at level. Null when there is nothing to read; a block that
  // cannot be read throws its integer error after the model has been removed and deleted.
  CKorAppModel* Load(const CKorRunTimeDocId& id, int level, CKorLoadLevelHandle& handle, const char16_t* sourceName,
                     _DOCOPER operation);
  // Writes the document and its sub-documents through the working file into the document file
  // (or saveAsName). Returns the save status; a failed save stores nothing, keeps the blocks'
  // change marks and forbids further saving.
  eSaveStatus_ Save(CKorAppModel* model, const char16_t* saveAsName, _DOCOPER operation);

  // --- Preferences and preview ---
  // The preview picture of a document with an open window.
  virtual void FormatPreview(CDataBlkAccessor* accessor, _DOCOPER operation);
  virtual void Format_PrfDataBlock(CDataBlkAccessor* accessor, _DOCOPER operation);
  // Releases the model's preference set.
  virtual bool Clean_PrfDataBlock(CDataBlkAccessor* accessor);
  // Turns the dock preferences of the default preference file off.
  bool SetDocksDefaultPref();

  // Removes the named sub-documents and the streams whose extension is their name.
  static void EraseSubdocsFromStorage(CKorStorageImpl* storage, CKorStorageContext* context,
                                      const std::vector<std::u16string>& names);
  // Locks a concurrency-controlled document that the current user owns.
  static void LockConcrncyCtrledDoc(const CKorRunTimeDocId& id);

 private:
  // After the blocks of a save: a document kept with external geometry still has it.
  bool CheckExtGeom(CKorStorageImpl* storage, CKorStorageContext* context, CKorAppModel* model);
};

class CKorSubDocument : public CKorDocument {
 public:
  eSaveStatus_ VerifySave(CKorAppModel* model, _DOCOPER operation) override;
  void AddSpecificDataBlocks(std::vector<TDataBlkId>&) override {}
  // The quantities of the document's links plus its dependent views.
  int GetModelersQuantity(CKorAppModel* model) override;

  // A model for a new sub-document with its mandatory blocks bound, entered into the table of
  // open documents.
  CKorAppModel* NewDoc(const CKorRunTimeDocId& id);
  // Reads the sub-document's kernel data from its container's kernel block.
  bool Fill_AcisSubDataBlk(CKorAppModel* model, _DOCOPER operation);
};
