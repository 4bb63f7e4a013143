#include "suitelibs/settingsbase/exports.h"

#include "suitelibs/settingsbase/pref_manager.h"

namespace {
std::vector<SPrefExportCall>& Calls() {
  static std::vector<SPrefExportCall> calls;
  return calls;
}
}  // namespace

extern "C" void SetActive(int id) {
  Calls().push_back({"SetActive", id});
  if (CKorPrefManager* manager = CKorPrefManager::GetPreferenceManager()) manager->SetActive(id);
}

extern "C" void DeleteDoc(int id) {
  Calls().push_back({"DeleteDoc", id});
  if (CKorPrefManager* manager = CKorPrefManager::GetPreferenceManager()) manager->DeleteDoc(id);
}

const std::vector<SPrefExportCall>& GetPrefExportCalls() { return Calls(); }

void ClearPrefExportCalls() { Calls().clear(); }
