// Run-time blocks hand their model side to the handler registered under the block's name.

#include "vault/client/client_layer/rt_data_blocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win/text.h"
#include "vault/client/blocks/data_accessor.h"
#include "vault/client/client_layer/pdm_clnt_layer.h"

namespace {

class RecordingHandler : public IRTDataBlockHandler {
 public:
  void* FillRuntimeData(CKorDocDataBlock* block) override {
    calls.push_back("fill " + win::ToUtf8(block->OwnId()));
    return &data;
  }
  void FormatRuntimeData(CKorDocDataBlock*, void* runtime) override {
    calls.push_back(runtime == &data ? "format data" : "format none");
  }
  bool IsRuntimeDataChanged(void* runtime) override { return runtime == &data; }
  void ReleaseRuntimeData(void* runtime) override { calls.push_back(runtime == &data ? "release data" : "release none"); }

  int data = 0;
  std::vector<std::string> calls;
};

std::unique_ptr<CKorDocDataBlock> Build(const char16_t* kind, const std::u16string& ownId) {
  TDataBlockBuilder builder = CDataBlock_Register::GetBuilder(kind);
  return std::unique_ptr<CKorDocDataBlock>(builder ? builder(u"", ownId) : nullptr);
}

TEST(RtDataBlocks, BothKindsAreRegisteredAndServedByTheirHandler) {
  static RecordingHandler handler;
  CKorPdmClntLayer::AppRegisterTextData(u"NC", u"Seq", &handler);
  for (const char16_t* kind : {u"RTTextDataBlock", u"RTFileDataBlock"}) {
    SCOPED_TRACE(win::ToUtf8(kind));
    handler.calls.clear();
    std::unique_ptr<CKorDocDataBlock> block = Build(kind, u"NC::Seq");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->BlkType(), kind);
    CDataBlkAccessor accessor(block.get(), static_cast<CKorDataCarrier*>(nullptr), false);

    EXPECT_TRUE(block->Extract(nullptr, &accessor, eDocOpOpen));
    EXPECT_EQ(accessor.GetRuntimeData(), &handler.data);
    EXPECT_TRUE(block->IsDataChanged(nullptr, &accessor));
    block->Inflate(nullptr, &accessor, eDocOpSave);
    EXPECT_TRUE(block->ReleaseData(nullptr, &accessor));
    EXPECT_EQ(accessor.GetRuntimeData(), nullptr);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"fill NC::Seq", "format data", "release data"}));
  }
}

TEST(RtDataBlocks, WithoutAHandlerNothingMovesButExtractStillSucceeds) {
  std::unique_ptr<CKorDocDataBlock> block = Build(u"RTTextDataBlock", u"Nobody::Here");
  CDataBlkAccessor accessor(block.get(), static_cast<CKorDataCarrier*>(nullptr), false);
  EXPECT_TRUE(block->Extract(nullptr, &accessor, eDocOpOpen));
  EXPECT_EQ(accessor.GetRuntimeData(), nullptr);
  EXPECT_FALSE(block->IsDataChanged(nullptr, &accessor));
  EXPECT_FALSE(block->ReleaseData(nullptr, &accessor));
  block->Inflate(nullptr, &accessor, eDocOpSave);
}

}  // namespace
