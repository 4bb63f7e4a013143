// The memory squeeze: the bounds of the memory levels, the candidates a squeeze takes and their
// order, blocks swapped out to their dumps and read back on access, damaged dumps, and the
// diagnostic load and save log.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/config/command_line_parser.h"
#include "suitelibs/kernelbridge/shared_geom_helper.h"
#include "suitelibs/uibase/long_operation.h"
#include "platform/win/memory.h"
#include "platform/win/process.h"
#include "platform/win/text.h"
#include "vault/client/table/squeeze.h"
#include "vault/client/tests/doc_test_env.h"

namespace {

using namespace dltest;

constexpr uint64_t kMiB = 1048576;

// Binary kinds "SqBlock" (read lazily, swappable) and "SqKept" (read lazily, kept from swaps by
// the document) whose bodies are kept in the zipped page form, so a damaged dump is noticed.
class SqBlock : public DlBinBlock {
 public:
  SqBlock(const std::u16string& subId, const std::u16string& ownId, const std::u16string& kind)
      : DlBinBlock(subId, ownId, kind) {}

  CDataStream* BuildRtStream() override { return CreateDataStream(eZippedMemStream); }
  ULONG GetDataSize() override {
    const auto it = Sizes().find(OwnId());
    return it == Sizes().end() ? DlBinBlock::GetDataSize() : it->second;
  }

  static std::map<std::u16string, ULONG>& Sizes() {
    static std::map<std::u16string, ULONG> sizes;
    return sizes;
  }
  static CKorDocDataBlock* Build(const std::u16string& subId, const std::u16string& ownId) {
    return Init(new SqBlock(subId, ownId, u"SqBlock"));
  }
  static CKorDocDataBlock* BuildKept(const std::u16string& subId, const std::u16string& ownId) {
    return Init(new SqBlock(subId, ownId, u"SqKept"));
  }

 private:
  static CKorDocDataBlock* Init(SqBlock* block) {
    block->InitDumpName();
    return block;
  }
};

class SqRootDocument : public DlRootDocument {
 public:
  CKorDocument* Create() override { return new SqRootDocument; }
  void AddLazyLoadedDataBlks(std::vector<std::u16string>& kinds) override {
    DlRootDocument::AddLazyLoadedDataBlks(kinds);
    kinds.insert(kinds.end(), {u"SqBlock", u"SqKept"});
  }
  void AddExcludedDataBlks(std::vector<std::pair<std::u16string, _DOCOPER>>& blocks) override {
    DlRootDocument::AddExcludedDataBlks(blocks);
    blocks.emplace_back(u"SqKept", eDocOpSwapOut);
  }
};

class Callback : public CKorDtmCallback {
 public:
  void BeforeOperation() override { calls += "B"; }
  void AfterOperation() override { calls += "A"; }
  std::string calls;
};

// Records the candidates it is given, in order, and the accesses their accessors hold meanwhile.
class RecordingPolicy : public CSqueezePolicy {
 public:
  int Run(int level, TSqueezeCandidateList& candidates, void* context) override {
    seenLevel = level;
    seenContext = context;
    for (const TSqueezeCandidate& entry : candidates) {
      CDataBlkAccessor* accessor = entry.m_ticket.GetAccessor();
      order.push_back(accessor->GetDataBlk()->OwnId());
      exclusive = exclusive && entry.m_ticket.GetShareMode() == eShareExclusive &&
                  entry.m_ticket.GetAccessMode() == eAccessWrite && accessor->GetAccessCount() == 1;
    }
    return 7;
  }
  std::vector<std::u16string> order;
  int seenLevel = -1;
  void* seenContext = nullptr;
  bool exclusive = true;
};

// 1 GiB of physical memory and a 2 GiB address space: with factor 1 the bounds are 1348 MiB and
// 819.2 MiB. usage is the committed private memory.
void SetMemory(uint64_t usage) {
  win::SetMemoryCountersOverride([usage](win::MemoryCounters& m) {
    m.totalPhys = 1024 * kMiB;
    m.totalVirtual = 2048 * kMiB;
    m.privateUsage = usage;
  });
}
constexpr uint64_t kNoPressure = 100 * kMiB;
constexpr uint64_t kPressure = 1024 * kMiB;

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class Squeeze : public DocEnv {
 protected:
  void SetUp() override {
    DocEnv::SetUp();
    [[maybe_unused]] static const CDataBlock_Register registered[] = {
        {u"SqBlock", &SqBlock::Build},
        {u"SqKept", &SqBlock::BuildKept},
    };
    static SqRootDocument root;
    CKorDocFactory::Instance()->RegisterDocument(u"SqRoot", &root);
    SqBlock::Sizes().clear();
    KorSharedGeomHelper::ResetClearUnrefGeomCount();
    CUiLongOperation::ClearJournal();
    SetMemory(kNoPressure);
    templatePath = MakeTemplate("template.nbr");
  }
  void TearDown() override {
    handles.clear();
    CKorDTM::SetActiveModel(nullptr);
    CKorDTM::SetMainModel(nullptr);
    win::SetMemoryCountersOverride(nullptr);
    DocEnv::TearDown();
  }

  // A new document from the template, held by the test until handles are cleared.
  DlModel* Open(const char* name) {
    const CKorRunTimeDocId id = NewDocument(win::ToUtf16(name), templatePath, u"SqRoot");
    CKorLoadLevelHandle handle;
    auto* model = dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, false));
    EXPECT_NE(model, nullptr);
    handles.push_back(handle);
    return model;
  }
  static CKorDocDataBlock* Block(DlModel* model, const std::u16string& name) {
    CAccessCertificate ticket;
    int32_t handle = model->GetHandleToData(name.c_str());
    if (!model->GetAccessToData(handle, eAccessRead, 0, ticket)) return nullptr;
    return ticket.GetAccessor()->GetDataBlk();
  }
  std::filesystem::path DumpFolder(DlModel* model) const {
    return std::filesystem::path(server->GetWorkingFileName(model->GetId().GetRti()) + u"_BinStrms");
  }

  std::vector<CKorLoadLevelHandle> handles;
  std::u16string templatePath;
};

TEST_F(Squeeze, SwapsOutTheSwappableDataAndAccessBringsItBack) {
  DlModel* model = Open("a");
  const std::string big(200000, 'x');
  BindWith(model, u"SqBlock", u"Big", big + "end");
  BindWith(model, u"SqBlock", u"Small", std::string("small"));
  BindWith(model, u"SqKept", u"Kept", std::string("kept"));
  BindWith(model, u"DlBinBlock", u"Plain", std::string("plain"));
  {
    CAccessCertificate ticket;
    model->BindDataBlock(u"SqBlock", nullptr, ticket, u"Empty");  // the model holds no data for it
  }
  CKorDTM::SetActiveModel(model);
  CKorDTM::SetMainModel(nullptr);

  SetMemory(kPressure);
  Callback callback;
  ASSERT_TRUE(CKorDTM::Instance()->NotifyDataFlushEnabled(&callback, {}, 1.0));
  EXPECT_EQ(callback.calls, "BA");
  EXPECT_EQ(KorSharedGeomHelper::GetClearUnrefGeomCount(), 1);
  EXPECT_EQ(CUiLongOperation::GetJournal(),
            (std::vector<CUiLongOperation::eEvent>{CUiLongOperation::eStart, CUiLongOperation::eStop}));
  EXPECT_EQ(CKorDTM::GetActiveModel(), model);
  EXPECT_EQ(CKorDTM::GetMainModel(), nullptr);

  // The swappable blocks left the model and memory for their dumps; the others stayed.
  for (const char16_t* name : {u"Big", u"Small"}) {
    SCOPED_TRACE(win::ToUtf8(name));
    EXPECT_EQ(model->bytes.count(name), 0u);
    CKorDocDataBlock* block = Block(model, name);
    EXPECT_EQ(block->GetBlockDataVersion(), 0u);
    EXPECT_EQ(block->RealBlockDataVersion(), 1u);
    EXPECT_TRUE(std::filesystem::exists(DumpFolder(model) / std::u16string(name)));
  }
  EXPECT_EQ(model->bytes[u"Kept"], "kept");
  EXPECT_EQ(model->bytes[u"Plain"], "plain");
  EXPECT_FALSE(std::filesystem::exists(DumpFolder(model) / "Kept"));
  EXPECT_FALSE(std::filesystem::exists(DumpFolder(model) / "Empty"));
  EXPECT_EQ(model->bytes.count(u"Empty"), 0u);

  EXPECT_EQ(Access(model, u"Big"), big + "end");
  EXPECT_EQ(Access(model, u"Small"), "small");
  EXPECT_EQ(LogText(root / "data").find("ERROR: "), std::string::npos);
}

TEST_F(Squeeze, NothingHappensWithoutPressure) {
  DlModel* model = Open("a");
  BindWith(model, u"SqBlock", u"Big", std::string("big"));
  Callback callback;
  EXPECT_FALSE(CKorDTM::Instance()->NotifyDataFlushEnabled(&callback, {}, 1.0));
  EXPECT_EQ(callback.calls, "");
  EXPECT_EQ(model->bytes[u"Big"], "big");
  EXPECT_EQ(Block(model, u"Big")->RealBlockDataVersion(), 0u);
  EXPECT_EQ(KorSharedGeomHelper::GetClearUnrefGeomCount(), 0);
  EXPECT_TRUE(CUiLongOperation::GetJournal().empty());
}

TEST_F(Squeeze, StoredDocumentFileStaysAsItWas) {
  DlModel* model = Open("stored");
  BindWith(model, u"SqBlock", u"Big", std::string(100000, 'y'));
  BindWith(model, u"SqBlock", u"Fresh", std::string("fresh"));
  ASSERT_EQ(RootDescription(model->GetId())->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
  const std::u16string path = model->GetId().GetUniqueName();
  const std::string stored = FileBytes(path);
  ASSERT_FALSE(stored.empty());
  Give(model, u"Fresh", std::string("changed since the save"));

  SetMemory(kPressure);
  ASSERT_TRUE(CKorDTM::Instance()->NotifyDataFlushEnabled(nullptr, {}, 1.0));
  EXPECT_EQ(model->bytes.count(u"Big"), 0u);
  EXPECT_EQ(model->bytes.count(u"Fresh"), 0u);
  EXPECT_EQ(Access(model, u"Big"), std::string(100000, 'y'));
  EXPECT_EQ(Access(model, u"Fresh"), "changed since the save");
  EXPECT_EQ(FileBytes(path), stored);
}

TEST_F(Squeeze, OnlyTheChosenValidDocumentsAndFreeBlocksAreSwapped) {
  struct Case {
    const char* name;
    bool onlySecond;  // the id list names the second document only
    bool holdFirst;   // a reader holds the first document's block
    bool swappedFirst, swappedSecond;
  } cases[] = {
      {"all", false, false, true, true},
      {"listed", true, false, false, true},
      {"held", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DlModel* first = Open("first");
    DlModel* second = Open("second");
    BindWith(first, u"SqBlock", u"One", std::string("one"));
    BindWith(second, u"SqBlock", u"Two", std::string("two"));
    CAccessCertificate reader;
    if (c.holdFirst) {
      ASSERT_TRUE(first->GetAccessToData(first->GetHandleToData(u"One"), eAccessRead, 0, reader));
    }
    std::vector<CKorRunTimeDocId> ids;
    if (c.onlySecond) ids.push_back(second->GetId());
    SetMemory(kPressure);
    EXPECT_TRUE(CKorDTM::Instance()->NotifyDataFlushEnabled(nullptr, ids, 1.0));
    SetMemory(kNoPressure);
    EXPECT_EQ(first->bytes.count(u"One") == 0, c.swappedFirst);
    EXPECT_EQ(second->bytes.count(u"Two") == 0, c.swappedSecond);
    reader = CAccessCertificate();
    EXPECT_EQ(Access(first, u"One"), "one");
    EXPECT_EQ(Access(second, u"Two"), "two");
    handles.clear();
  }
}

TEST_F(Squeeze, CandidatesGoBySizeThenModelThenAccessorOrder) {
  DlModel* first = Open("first");
  DlModel* second = Open("second");
  for (DlModel* model : {first, second}) {
    const std::string prefix = model == first ? "a" : "b";
    for (const char* suffix : {"1", "2", "3"})
      BindWith(model, u"SqBlock", win::ToUtf16(prefix + suffix), prefix + suffix);
  }
  BindWith(first, u"SqKept", u"a4", std::string("kept"));
  SqBlock::Sizes()[u"a2"] = 5;
  SqBlock::Sizes()[u"b3"] = 5;
  SqBlock::Sizes()[u"b1"] = 9;

  RecordingPolicy policy;
  int context = 0;
  EXPECT_EQ(SqueezeMemory({first, second}, 2, policy, &context), 7);
  EXPECT_EQ(policy.order, (std::vector<std::u16string>{u"a2", u"b3", u"b1", u"a1", u"a3", u"b2"}));
  EXPECT_TRUE(policy.exclusive);
  EXPECT_EQ(policy.seenLevel, 2);
  EXPECT_EQ(policy.seenContext, &context);
  // Every ticket went back; the policy swapped nothing.
  for (const char16_t* name : {u"a1", u"a2", u"a3"}) EXPECT_EQ(first->bytes[name], win::ToUtf8(name));
  CAccessCertificate ticket;
  EXPECT_TRUE(first->GetAccessToData(first->GetHandleToData(u"a2"), eAccessWrite, 0, ticket));
}

TEST_F(Squeeze, DamagedDumpIsReportedAndGivesNoBody) {
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"garbage", std::string(64, '\x5a')},
      {"truncated", ""},  // filled in from the real dump below
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    DlModel* model = Open(c.name);
    BindWith(model, u"SqBlock", u"Big", std::string(50000, 'z'));
    SetMemory(kPressure);
    ASSERT_TRUE(CKorDTM::Instance()->NotifyDataFlushEnabled(nullptr, {model->GetId()}, 1.0));
    const std::filesystem::path dump = DumpFolder(model) / "Big";
    ASSERT_TRUE(std::filesystem::exists(dump));
    if (c.content.empty()) c.content = FileBytes(dump.u16string()).substr(0, 20);
    std::ofstream(dump, std::ios::binary | std::ios::trunc) << c.content;

    const size_t before = Count(LogText(root / "data"), "ERROR: Restore data failed");
    EXPECT_EQ(Access(model, u"Big"), "");
    EXPECT_GT(Count(LogText(root / "data"), "ERROR: Restore data failed"), before);
    // Still no body, and the next use tries again.
    CKorDocDataBlock* block = Block(model, u"Big");
    EXPECT_EQ(block->GetBlockDataVersion(), 0u);
    EXPECT_EQ(block->RealBlockDataVersion(), 1u);
    handles.clear();
  }
}

// The bounds are fixed once per process: each case runs in a process of its own. The child reads
// its case from KOR_SQZ_CASE: "<physical MiB> <address space MiB> <factor> <upper> <lower>
// <command line>" (bounds in bytes).
TEST(SqueezeBoundsChild, Probe) {
  const char* text = getenv("KOR_SQZ_CASE");
  if (!text) GTEST_SKIP() << "run by SqueezeBounds";
  std::istringstream in(text);
  uint64_t phys = 0, virt = 0, upper = 0, lower = 0;
  double factor = 0;
  in >> phys >> virt >> factor >> upper >> lower;
  std::string line;
  std::getline(in, line);
  win::SetCommandLineForTest(win::ToUtf16("VorlanexV" + line));
  uint64_t usage = 0;
  win::SetMemoryCountersOverride([&](win::MemoryCounters& m) {
    m.totalPhys = phys * kMiB;
    m.totalVirtual = virt * kMiB;
    m.privateUsage = usage;
  });
  auto level = [&](uint64_t at, double f) {
    usage = at;
    return GetMemoryPressure(f);
  };
  auto expected = [&](uint64_t at) { return at > upper ? 2 : at > lower ? 1 : 0; };
  for (uint64_t at : {lower, lower + 1, upper, upper + 1}) EXPECT_EQ(level(at, factor), expected(at)) << at;
  // Later factors leave the bounds alone, an upper bound of 0 too.
  EXPECT_EQ(level(upper + 1, factor + 1), 2);
  EXPECT_EQ(level(lower, 0.0), expected(lower));
  win::SetMemoryCountersOverride(nullptr);
}

class SqueezeBounds : public blocktest::BlockEnv {};

TEST_F(SqueezeBounds, FromTheSwapBoundOrTheMemoryStatus) {
  struct Case {
    const char* phys;
    const char* virt;
    const char* factor;
    uint64_t upper, lower;
    const char* commandLine;
  } cases[] = {
      {"4096", "131072", "1", 512 * kMiB, 512 * kMiB, " -SwapBound 512"},
      {"256", "131072", "1", 512 * kMiB, 256 * kMiB, " -SwapBound 512"},
      {"1024", "2048", "1", 2048 * kMiB, 1024 * kMiB, " -SwapBound 2048"},                  // the whole space
      {"1024", "2048", "1", 1348 * kMiB, 858993459, " -SwapBound 2049"},                    // above: ignored
      {"1024", "2048", "1", 1348 * kMiB, 858993459, " -SwapBound 0"},                       // not above 0
      {"1024", "2048", "1", 1348 * kMiB, 858993459, ""},
      {"1024", "4096", "2", 2696 * kMiB, 858993459, ""},
      {"1000", "4096", "0.5", 3746 * kMiB, 838860800, ""},
      {"1024", "2048", "3", 0, 858993459, ""},  // the reserve is larger than the address space
  };
  for (const Case& c : cases) {
    const std::string spec = std::string(c.phys) + " " + c.virt + " " + c.factor + " " + std::to_string(c.upper) +
                             " " + std::to_string(c.lower) + c.commandLine;
    SCOPED_TRACE(spec);
    setenv("KOR_SQZ_CASE", spec.c_str(), 1);
    EXPECT_EQ(blocktest::RunProgram({win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=SqueezeBoundsChild.Probe"}), 0);
    unsetenv("KOR_SQZ_CASE");
  }
}

// The diagnostic log of block loads and saves is on only with "Diagnostic" 2. The switch is read
// once per process: each case runs in a process of its own, named by KOR_SQZ_DIAGNOSTIC.
class DiagnosticLogChild : public DocEnv {};

TEST_F(DiagnosticLogChild, SaveAndLoad) {
  const char* line = getenv("KOR_SQZ_DIAGNOSTIC");
  if (!line) GTEST_SKIP() << "run by DiagnosticLog";
  win::SetCommandLineForTest(win::ToUtf16(line));
  const bool on = std::string(getenv("KOR_SQZ_DIAGNOSTIC_ON")) == "1";
  const CKorRunTimeDocId id = NewDocument(u"diag", MakeTemplate("template.nbr"));
  {
    CKorLoadLevelHandle handle;
    auto* model = dynamic_cast<DlModel*>(RootDescription(id)->New(id, 58, handle, false));
    ASSERT_NE(model, nullptr);
    Give(model, u"Notes", std::vector<std::u16string>{u"a line"});
    ASSERT_EQ(RootDescription(id)->Save(model, nullptr, eDocOpSaveWhole), eSaveSuccess);
  }
  {
    CKorLoadLevelHandle handle;
    ASSERT_NE(RootDescription(id)->Load(id, 1, handle, nullptr, eDocOpCreate), nullptr);
  }
  // prefix + document file + ", " + own id, on one line.
  const std::string log = LogText(root / "data");
  for (const char* prefix : {"DATA_BLOCK_SAVE --- START: ", "DATA_BLOCK_SAVE --- END: ", "DATA_BLOCK_LOAD --- START: ",
                             "DATA_BLOCK_LOAD --- END: "}) {
    SCOPED_TRACE(prefix);
    bool found = false;
    for (size_t at = log.find(prefix); at != std::string::npos && !found; at = log.find(prefix, at + 1)) {
      const std::string line = log.substr(at, log.find('\n', at) - at);
      found = line.find(".nbr, Notes") != std::string::npos;
    }
    EXPECT_EQ(found, on);
    EXPECT_EQ(log.find(prefix) != std::string::npos, on);
  }
}

class DiagnosticLog : public blocktest::BlockEnv {};

TEST_F(DiagnosticLog, OnlyWithDiagnosticTwo) {
  const struct {
    const char* commandLine;
    bool on;
  } cases[] = {
      {"VorlanexV -Diagnostic 2", true},
      {"VorlanexV -Diagnostic 1", false},
      {"VorlanexV -Diagnostic", false},
      {"VorlanexV", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    setenv("KOR_SQZ_DIAGNOSTIC", c.commandLine, 1);
    setenv("KOR_SQZ_DIAGNOSTIC_ON", c.on ? "1" : "0", 1);
    EXPECT_EQ(blocktest::RunProgram({win::ToUtf16(KOR_TEST_BINARY), u"--gtest_filter=DiagnosticLogChild.SaveAndLoad"}),
              0);
    unsetenv("KOR_SQZ_DIAGNOSTIC");
    unsetenv("KOR_SQZ_DIAGNOSTIC_ON");
  }
}

}  // namespace
