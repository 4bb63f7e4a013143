#pragma once
// The plain exports of the preferences library, which callers look up by name so that they work
// without it. Each call is recorded (tests read the record) and passed on to the preference
// manager when there is one.

#include <string>
#include <vector>

extern "C" {
// The preference document of the active application.
void SetActive(int id);
// A preference document that is no longer used.
void DeleteDoc(int id);
}

struct SPrefExportCall {
  std::string name;  // "SetActive" or "DeleteDoc"
  int arg;
  bool operator==(const SPrefExportCall&) const = default;
};

// The export calls made so far, oldest first.
const std::vector<SPrefExportCall>& GetPrefExportCalls();
void ClearPrefExportCalls();
