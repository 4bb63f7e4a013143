#pragma once
// Facts about the product, the running program and the machine. Holds no state: construct one
// where it is needed.

#include "platform/mfc/cstringt.h"
#include "platform/win/types.h"

class CKorGeneralInfo {
 public:
  enum eConfiguration : int { eDebug = 0, eRelease = 1 };
  enum eWinOS : int {
    eWin32s = 0,
    eWin95 = 1,
    eWin98 = 2,
    eWinNT = 3,
    eWin2000 = 4,
    eWinXP = 5,
    eWinVista = 6,
    eWin7 = 7,
    eWinOther = 8,
  };

  CKorGeneralInfo() = default;
  virtual ~CKorGeneralInfo() = default;

  CStringW GetProductName() const;             // "Vorlanex V"
  CStringW GetProductVer() const;              // "9.0"
  CStringW GetCurrentProductVersion() const;   // "9.0"
  CStringW GetProductRegPath() const;          // "Software\Vorlanex\Vorlanex V\9.0"

  // The running executable's file name without folder and extension.
  CStringW GetCurrentProgramName() const;
  // The main application, unless it was started only to register itself.
  bool CurrentProgramIsMainApp() const;

  // The build version from "KorStamp.h" in the data folder; empty when not found.
  CStringW GetFileVer() const;
  eWinOS GetSystemType() const;
  CStringW GetSystemVersion() const;
  // Total physical memory in bytes, the low 32 bits of the system's figure.
  DWORD GetComputerMem() const;
  CStringW GetCompLanguage() const;
  CStringW GetUserNameW() const;
  CStringW GetDecimalSymbol() const;   // "." when it cannot be read
  CStringW GetListSeparator() const;   // "," when it cannot be read

  // Reads a number written with either '.' or ',' as the decimal symbol; text is changed in place
  // to the user's decimal symbol.
  static double ConvertStr2Double(char* text);

  bool GetStandardEditorPathName(CStringW& path) const;
  eConfiguration GetProgramConfiguration() const { return eRelease; }
  bool IsDebugVersion() const { return GetProgramConfiguration() == eDebug; }
  // The local time formatted as strftime does, at most 127 characters; empty when it fails.
  CStringW GetCurTime(const char16_t* format) const;
};
