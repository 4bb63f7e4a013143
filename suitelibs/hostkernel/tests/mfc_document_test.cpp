#include "suitelibs/hostkernel/mfc_document.h"

#include <gtest/gtest.h>

namespace {

struct Template : CDocTemplate {
  Template() : CDocTemplate(0, nullptr, nullptr, nullptr) {}
  CDocument* OpenDocumentFile(const char16_t*, BOOL) override { return nullptr; }
};

// What the table of open documents relies on: a document deleted through its base pointer leaves
// its template, so the template shows no open document afterwards.
TEST(MfcDocumentTest, DeletedThroughItsBaseLeavesItsTemplate) {
  Template docTemplate;
  CKorMFCDocument* document = new CKorMFCDocument();
  docTemplate.AddDocument(document);
  EXPECT_TRUE(document->IsKindOf(RUNTIME_CLASS(CDocument)));
  ASSERT_NE(docTemplate.GetFirstDocPosition(), nullptr);
  delete static_cast<CDocument*>(document);
  EXPECT_EQ(docTemplate.GetFirstDocPosition(), nullptr);
}

}  // namespace
