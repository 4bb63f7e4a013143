#include "suitelibs/uibase/long_operation.h"

namespace {
int g_depth = 0;

std::vector<CUiLongOperation::eEvent>& Journal() {
  static std::vector<CUiLongOperation::eEvent> journal;
  return journal;
}
}  // namespace

CUiLongOperation::CUiLongOperation() { Start(); }

CUiLongOperation::~CUiLongOperation() { Stop(); }

void CUiLongOperation::Start() {
  Journal().push_back(eStart);
  ++g_depth;
}

void CUiLongOperation::Stop() {
  Journal().push_back(eStop);
  if (g_depth > 0) --g_depth;
}

bool CUiLongOperation::IsShown() { return g_depth > 0; }

int CUiLongOperation::GetDepth() { return g_depth; }

const std::vector<CUiLongOperation::eEvent>& CUiLongOperation::GetJournal() { return Journal(); }

void CUiLongOperation::ClearJournal() { Journal().clear(); }
