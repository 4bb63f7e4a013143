#pragma once
// The memory squeeze: when the process's committed memory passes a bound, the data of the blocks
// that open documents allow to be swapped are written to their dumps and dropped from the models
// and from memory. GetMemoryPressure tells how close the process is to its bounds; SqueezeMemory
// gathers the candidate blocks, each under an exclusive write ticket, and lets a squeeze policy
// decide what leaves memory.

#include <list>
#include <vector>

#include "platform/win/types.h"
#include "vault/client/blocks/data_accessor.h"

class CBaseAppModel;
class CKorAppModel;

// One block the squeeze may swap out: the ticket holds an exclusive write access to its accessor,
// released when the entry goes.
struct TSqueezeCandidate {
  CAccessCertificate m_ticket;
  ULONG m_size = 0;
};
using TSqueezeCandidateList = std::list<TSqueezeCandidate>;

class CSqueezePolicy {
 public:
  // Swaps out blocks of the list and returns the memory level afterwards. context is the caller's
  // own pointer.
  virtual int Run(int level, TSqueezeCandidateList& candidates, void* context) = 0;

 protected:
  CSqueezePolicy() = default;
  CSqueezePolicy(const CSqueezePolicy&) = default;
  CSqueezePolicy& operator=(const CSqueezePolicy&) = default;
  ~CSqueezePolicy() = default;
};

// Swaps out every candidate, in list order.
class CSqzPolicy_DumpAllData : public CSqueezePolicy {
 public:
  // The models are kept for the policy's owner and not used.
  CSqzPolicy_DumpAllData(CBaseAppModel* activeModel, CBaseAppModel* mainModel)
      : m_activeModel(activeModel), m_mainModel(mainModel) {}

  // Empties the list; a block whose swap fails stays as it is. The level is not used.
  int Run(int level, TSqueezeCandidateList& candidates, void* context) override;

 private:
  CBaseAppModel* m_activeModel;
  CBaseAppModel* m_mainModel;
};

// The memory level of the process: 2 above the upper bound, 1 above the lower bound, else 0. The
// bounds are fixed by the first call ("SwapBound" of the command line in MiB, or the address space
// less factor times 700 MiB and 80% of the physical memory).
int GetMemoryPressure(double factor);

// Builds the candidate list of the models (smallest size first, equal sizes in model order, then
// accessor order), runs the policy with context and compacts the heaps; the policy's result.
int SqueezeMemory(const std::vector<CKorAppModel*>& models, int level, CSqueezePolicy& policy,
                  void* context = nullptr);
