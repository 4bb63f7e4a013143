#include "suitelibs/lattice/band_jobs.h"

#include <algorithm>
#include <string>

#include "foundation/threads/job_handlers.h"
#include "foundation/threads/thread_types.h"
#include "suitelibs/geomprim/multithreading_context.h"

namespace {

class CBandJob : public KORMT::IKorJob {
 public:
  CBandJob(const std::function<void(int)>& body, const char16_t* name) : mBody(body), mName(name) {}
  // runArg1: the band.
  void Run(ULONG_PTR band, ULONG_PTR) override { mBody(static_cast<int>(band)); }
  std::u16string GetJobName() const override { return mName; }

 private:
  const std::function<void(int)>& mBody;
  const char16_t* mName;
};

}  // namespace

int CALBandCount(int items) {
  if (items <= 1 || !NALMultiThreadingContext::IsNcEnabled()) return 1;
  CKorParallelThreadsHandler probe(0, 0, KORMT::eAP_Available);
  return std::clamp(static_cast<int>(probe.AvailableThreadsNumber()), 1, items);
}

void CALRunBands(int bands, const std::function<void(int)>& body, const char16_t* name) {
  if (bands > 1) {
    CKorParallelThreadsHandler handler(0, 0, KORMT::eAP_Available);
    if (handler.AvailableThreadsNumber() > 1) {
      CBandJob job(body, name);
      for (int b = 0; b < bands; ++b) handler.AppendJob(KORMT::JOB_DESCRIPTOR{&job, 0, static_cast<ULONG_PTR>(b)});
      if (handler.Execute(nullptr) == KORMT::MT_OK) return;
    }
  }
  for (int b = 0; b < bands; ++b) body(b);
}
