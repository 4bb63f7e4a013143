#pragma once
// Document templates and documents as far as the code uses them, and CDocManager, the list of
// the application's document templates (in place of the host's document manager).
//
// A template's doc string holds '\n'-separated fields in DocStringIndex order: window title,
// document name, name of new files, filter name, filter extension(s) (".ext", several separated
// by ';'), registry file type id and registry file type name.

#include <memory>
#include <vector>

#include "platform/mfc/collections.h"
#include "platform/mfc/cstringt.h"
#include "platform/mfc/object.h"

class CDocTemplate;

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument();
  // Leaves its template's document list.
  ~CDocument() override;

  const CStringW& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const char16_t* title);
  const CStringW& GetPathName() const { return m_strPathName; }
  // Keeps the path as given; the title becomes the file name without extension.
  virtual void SetPathName(const char16_t* pathName, BOOL addToMRU = TRUE);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

 protected:
  CStringW m_strTitle;
  CStringW m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  BOOL m_bModified = FALSE;

  friend class CDocTemplate;
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  enum DocStringIndex {
    windowTitle = 0,
    docName = 1,
    fileNewName = 2,
    filterName = 3,
    filterExt = 4,
    regFileTypeId = 5,
    regFileTypeName = 6,
  };
  enum Confidence {
    noAttempt,
    maybeAttemptForeign,
    maybeAttemptNative,
    yesAttemptForeign,
    yesAttemptNative,
    yesAlreadyOpen,
  };

 protected:
  CDocTemplate(UINT idResource, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);

 public:
  // Documents still listed stay alive and lose their template.
  ~CDocTemplate() override;

  // Loads the doc string (string resource m_nIDResource of the resource chain) unless it is set.
  virtual void LoadTemplate();
  // FALSE, and an empty string, when the doc string has no such field.
  virtual BOOL GetDocString(CStringW& string, DocStringIndex index) const;

  virtual void AddDocument(CDocument* document);
  virtual void RemoveDocument(CDocument* document);
  virtual POSITION GetFirstDocPosition() const;
  virtual CDocument* GetNextDoc(POSITION& position) const;

  // yesAlreadyOpen (with the document) when a document of this template has the path,
  // yesAttemptNative when the path has the template's extension, else yesAttemptForeign.
  virtual Confidence MatchDocType(const char16_t* pathName, CDocument*& match);
  // A new document of the template's class, entered into its list; null without dynamic creation.
  virtual CDocument* CreateNewDocument();
  virtual CDocument* OpenDocumentFile(const char16_t* pathName, BOOL makeVisible = TRUE) = 0;

  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
  CStringW m_strDocStrings;

 protected:
  CPtrList m_docList;
};

class CDocManager {
 public:
  CDocManager() = default;
  // Deletes the templates.
  virtual ~CDocManager();
  CDocManager(const CDocManager&) = delete;
  CDocManager& operator=(const CDocManager&) = delete;

  // The application's list; made on first use and kept for the life of the process.
  static CDocManager& Instance();

  // Takes ownership and loads the template's doc string.
  virtual void AddDocTemplate(CDocTemplate* docTemplate);
  POSITION GetFirstDocTemplatePosition() const;
  CDocTemplate* GetNextDocTemplate(POSITION& position) const;
  INT_PTR GetDocTemplateCount() const { return m_templateList.GetCount(); }

  // The first template whose filter extension matches the path's extension (case-blind).
  CDocTemplate* FindTemplateByExtension(const char16_t* pathName) const;
  // The first template whose document name equals the name.
  CDocTemplate* FindTemplateByDocName(const char16_t* docName) const;

 protected:
  CPtrList m_templateList;
};
