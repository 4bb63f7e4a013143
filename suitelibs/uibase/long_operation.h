#pragma once
// CUiLongOperation: the host's long-operation indicator (a wait cursor). An object shows it for
// its lifetime; Start and Stop show and take it down around a stretch of work. Nested uses count:
// the indicator is shown while any use holds it. Starts and stops are kept in a journal for tests.
// Used from the user-interface thread only.

#include <vector>

class CUiLongOperation {
 public:
  enum eEvent { eStart, eStop };

  CUiLongOperation();
  ~CUiLongOperation();
  CUiLongOperation(const CUiLongOperation&) = delete;
  CUiLongOperation& operator=(const CUiLongOperation&) = delete;

  static void Start();
  // A stop with nothing started is journalled and changes nothing.
  static void Stop();

  static bool IsShown();
  static int GetDepth();
  static const std::vector<eEvent>& GetJournal();
  static void ClearJournal();
};
