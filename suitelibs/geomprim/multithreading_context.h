#pragma once
// Whether and how the NC algorithms of this process run on several threads.
//   IsNcEnabled: the parallel passes may use several threads (true unless switched off).
//   NcMtMode: 1 or 2 select the job thresholds of the projections; any other value means one job
//   (1 unless set).
// A CScopedMode overrides the mode for the calling thread only while it lives, so that a job that
// already runs in parallel with others keeps each of its queries to one job.

#include <atomic>
#include <optional>

class NALMultiThreadingContext {
 public:
  static bool IsNcEnabled();
  static void SetNcEnabled(bool enabled);
  // The calling thread's override when one is set, else the process's mode.
  static int NcMtMode();
  static void SetNcMtMode(int mode);

  class CScopedMode {
   public:
    explicit CScopedMode(int mode);
    CScopedMode(const CScopedMode&) = delete;
    CScopedMode& operator=(const CScopedMode&) = delete;
    ~CScopedMode();

   private:
    std::optional<int> mPrevious;
  };
};
