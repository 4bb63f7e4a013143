#include "vault/client/table/squeeze.h"

#include <malloc.h>

#include <algorithm>
#include <memory>

#include "foundation/config/command_line_parser.h"
#include "foundation/config/diag_time_report.h"
#include "suitelibs/uibase/long_operation.h"
#include "platform/win/handle.h"
#include "platform/win/memory.h"
#include "vault/client/blocks/doc_factory.h"
#include "vault/client/blocks/document.h"
#include "vault/client/model/app_model.h"
#include "vault/client/model/app_register.h"

// The squeeze's way into the models' data-block tables.
class CKorSqueezeModelAccess {
 public:
  static void EnumDataAccessors(const CKorAppModel& model, std::vector<CDataBlkAccessor*>& out) {
    model.EnumDataAccessors(out, true, nullptr);
  }
};

namespace {

constexpr uint64_t kMiB = 1048576;
constexpr double kReserve = 734003200.0;  // 700 MiB kept free of the address space per unit of factor

// A time report that ticks only while the time-report dialog is up.
class CSqueezeTimeReport {
 public:
  explicit CSqueezeTimeReport(const char16_t* label) {
    if (CKorTimeReportDlgInt::StIsAlive()) m_report.StartTicking(CString(label));
  }

 private:
  CKorDiagTimeReport m_report;
};

// The description of the document a model belongs to: its root's, or for a sub-application the
// one its root relates to. The caller owns it; null when the factory has none.
std::unique_ptr<CKorDocument> DescriptionOf(const CKorAppModel* model) {
  const CKorAppModel* parent = model->SubAppParent();
  if (!parent) parent = model;
  return std::unique_ptr<CKorDocument>(CKorDocFactory::Instance()->CreateDocument(parent->GetId(), parent != model));
}

// Fixed by the first call; an upper bound of 0 is a computed bound, not a missing one.
bool g_boundsComputed = false;
uint64_t g_upperBound = 0;
uint64_t g_lowerBound = 0;

void ComputeBounds(double factor) {
  g_boundsComputed = true;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatusEx(&status);
  int swapBound = 0;
  if (CKorCommandLineParser::GetInstance().GetParamValueAsInteger(u"SwapBound", swapBound) && swapBound > 0 &&
      static_cast<uint64_t>(swapBound) <= status.ullTotalVirtual / kMiB) {
    g_upperBound = static_cast<uint64_t>(swapBound) * kMiB;
    g_lowerBound = std::min<uint64_t>(g_upperBound, status.ullTotalPhys);
    return;
  }
  // An address space smaller than the reserve leaves no room: the upper bound is 0.
  const double upper = static_cast<double>(status.ullTotalVirtual) - factor * kReserve;
  g_upperBound = upper > 0 ? static_cast<uint64_t>(upper) : 0;
  g_lowerBound = static_cast<uint64_t>(0.8 * static_cast<double>(status.ullTotalPhys));
}

}  // namespace

int GetMemoryPressure(double factor) {
  if (!g_boundsComputed) ComputeBounds(factor);
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  const uint64_t usage = counters.PagefileUsage;
  if (usage > g_upperBound) return 2;
  if (usage > g_lowerBound) return 1;
  return 0;
}

int SqueezeMemory(const std::vector<CKorAppModel*>& models, int level, CSqueezePolicy& policy, void* context) {
  CKorAppRegister keep(CKorAppRegister::ECurrentDocument, CKorAppRegister::ECurrentModel,
                       CKorAppRegister::ECurrentModel);
  CUiLongOperation indicator;

  TSqueezeCandidateList candidates;
  for (CKorAppModel* model : models) {
    if (!model) continue;
    std::vector<CDataBlkAccessor*> accessors;
    CKorSqueezeModelAccess::EnumDataAccessors(*model, accessors);
    std::unique_ptr<CKorDocument> document = DescriptionOf(model);
    std::vector<std::u16string> excluded, lazy;
    if (document) {
      document->GetExcludedDataBlks(excluded, eDocOpSwapOut);
      document->GetLazyLoadedDataBlks(lazy);
    }
    for (CDataBlkAccessor* accessor : accessors) {
      TSqueezeCandidate& entry = candidates.emplace_back();
      CKorDocDataBlock* block = accessor->GetDataBlk();
      // Without a description nothing of the model is approved.
      if (accessor->GetAccess(entry.m_ticket, 0, eAccessWrite, eShareExclusive) && accessor->GetDataVersion() != 0 &&
          document && document->ApproveSwapDataBlk(block, excluded, lazy)) {
        entry.m_size = block->GetDataSize();
      } else {
        candidates.pop_back();
      }
    }
  }

  // Stable: equal sizes keep their order.
  candidates.sort([](const TSqueezeCandidate& a, const TSqueezeCandidate& b) { return a.m_size < b.m_size; });

  int result = 0;
  {
    CSqueezeTimeReport report(u"SqueezeMemory");
    result = policy.Run(level, candidates, context);
  }
  // The process has one heap here; hand its free pages back to the system.
  malloc_trim(0);
  candidates.clear();
  return result;
}

int CSqzPolicy_DumpAllData::Run(int /*level*/, TSqueezeCandidateList& candidates, void* /*context*/) {
  while (!candidates.empty()) {
    CDataBlkAccessor* accessor = candidates.front().m_ticket.GetAccessor();
    CKorAppModel* model = accessor ? accessor->GetAppModel() : nullptr;
    if (model) {
      std::unique_ptr<CKorDocument> document = DescriptionOf(model);
      try {
        accessor->GetDataBlk()->SwapData(document.get(), accessor, true, true);
      } catch (eSaveStatus_) {
        // The block stays as it is.
      }
    }
    candidates.pop_front();
  }
  return GetMemoryPressure(1.0);
}
