#include "platform/mfc/doc_template.h"

#include <string_view>

#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {

// True when the path's extension is one of the ';'-separated extensions.
bool ExtensionMatches(const CStringW& extensions, const char16_t* pathName) {
  if (!pathName || extensions.IsEmpty()) return false;
  const std::u16string_view ext = win::PathExtension(pathName);
  if (ext.empty()) return false;
  int start = 0;
  for (;;) {
    CStringW one = extensions.Tokenize(u";", start);
    if (start < 0) return false;
    one.Trim();
    if (win::EqualsNoCase(one.Str(), ext)) return true;
  }
}

}  // namespace

// ------------------------------------------------------------------------------------ CDocument

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::CDocument() = default;

CDocument::~CDocument() {
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const char16_t* title) { m_strTitle = title; }

void CDocument::SetPathName(const char16_t* pathName, BOOL) {
  m_strPathName = pathName;
  CStringW title(std::u16string(win::PathFileName(m_strPathName.Str())));
  const int dot = title.ReverseFind(u'.');
  if (dot > 0) title.Truncate(dot);
  SetTitle(title);
}

// --------------------------------------------------------------------------------- CDocTemplate

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)

CDocTemplate::CDocTemplate(UINT idResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(idResource), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {}

CDocTemplate::~CDocTemplate() {
  for (POSITION pos = m_docList.GetHeadPosition(); pos;) {
    static_cast<CDocument*>(m_docList.GetNext(pos))->m_pDocTemplate = nullptr;
  }
}

void CDocTemplate::LoadTemplate() {
  if (m_strDocStrings.IsEmpty() && m_nIDResource != 0 && !m_strDocStrings.LoadString(m_nIDResource)) {
    TRACE(u"CDocTemplate: no doc string %u\n", m_nIDResource);
  }
}

BOOL CDocTemplate::GetDocString(CStringW& string, DocStringIndex index) const {
  return AfxExtractSubString(string, m_strDocStrings, static_cast<int>(index), u'\n');
}

void CDocTemplate::AddDocument(CDocument* document) {
  if (!document) return;
  if (document->m_pDocTemplate && document->m_pDocTemplate != this) document->m_pDocTemplate->RemoveDocument(document);
  if (!m_docList.Find(document)) m_docList.AddTail(document);
  document->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* document) {
  if (!document) return;
  if (POSITION pos = m_docList.Find(document)) m_docList.RemoveAt(pos);
  if (document->m_pDocTemplate == this) document->m_pDocTemplate = nullptr;
}

POSITION CDocTemplate::GetFirstDocPosition() const { return m_docList.GetHeadPosition(); }

CDocument* CDocTemplate::GetNextDoc(POSITION& position) const {
  return static_cast<CDocument*>(m_docList.GetNext(position));
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(const char16_t* pathName, CDocument*& match) {
  match = nullptr;
  if (!pathName) return noAttempt;
  for (POSITION pos = GetFirstDocPosition(); pos;) {
    CDocument* document = GetNextDoc(pos);
    if (win::PathsEqual(document->GetPathName().Str(), pathName)) {
      match = document;
      return yesAlreadyOpen;
    }
  }
  CStringW extensions;
  if (GetDocString(extensions, filterExt) && ExtensionMatches(extensions, pathName)) return yesAttemptNative;
  return yesAttemptForeign;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!m_pDocClass) return nullptr;
  CObject* object = m_pDocClass->CreateObject();
  auto* document = dynamic_cast<CDocument*>(object);
  if (!document) {
    delete object;
    return nullptr;
  }
  AddDocument(document);
  return document;
}

// ---------------------------------------------------------------------------------- CDocManager

CDocManager::~CDocManager() {
  while (!m_templateList.IsEmpty()) delete static_cast<CDocTemplate*>(m_templateList.RemoveHead());
}

CDocManager& CDocManager::Instance() {
  static CDocManager* manager = new CDocManager;  // templates outlive static destruction
  return *manager;
}

void CDocManager::AddDocTemplate(CDocTemplate* docTemplate) {
  if (!docTemplate) return;
  docTemplate->LoadTemplate();
  m_templateList.AddTail(docTemplate);
}

POSITION CDocManager::GetFirstDocTemplatePosition() const { return m_templateList.GetHeadPosition(); }

CDocTemplate* CDocManager::GetNextDocTemplate(POSITION& position) const {
  return static_cast<CDocTemplate*>(m_templateList.GetNext(position));
}

CDocTemplate* CDocManager::FindTemplateByExtension(const char16_t* pathName) const {
  for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
    CDocTemplate* t = GetNextDocTemplate(pos);
    CStringW extensions;
    if (t->GetDocString(extensions, CDocTemplate::filterExt) && ExtensionMatches(extensions, pathName)) return t;
  }
  return nullptr;
}

CDocTemplate* CDocManager::FindTemplateByDocName(const char16_t* docName) const {
  if (!docName) return nullptr;
  for (POSITION pos = GetFirstDocTemplatePosition(); pos;) {
    CDocTemplate* t = GetNextDocTemplate(pos);
    CStringW name;
    if (t->GetDocString(name, CDocTemplate::docName) && name == docName) return t;
  }
  return nullptr;
}
