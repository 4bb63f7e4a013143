#include "suitelibs/hostkernel/mfc_document.h"

IMPLEMENT_DYNAMIC(CKorMFCDocument, CDocument)

CKorMFCDocument::CKorMFCDocument() = default;

CKorMFCDocument::~CKorMFCDocument() = default;

CKorSubMFCDoc::CKorSubMFCDoc() = default;

CKorSubMFCDoc::~CKorSubMFCDoc() = default;

CKorMFCView::CKorMFCView() = default;

CKorMFCView::~CKorMFCView() = default;
