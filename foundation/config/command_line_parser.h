#pragma once
// The process's command-line options. The process-wide parser is built on first use from the
// command line followed by the extra arguments of the registry values "CuCmdArgs" (user) and
// "LmCmdArgs" (machine); the first occurrence of an option wins, so the real command line beats
// the user's arguments and those beat the machine's.
//
// An argument starting with '-' (any number) names an option; the words after it, joined by one
// blank, are its value. Option names compare without case.

#include <map>
#include <string>
#include <vector>

#include "platform/mfc/cstringt.h"

class CKorCommandLineParser {
 public:
  CKorCommandLineParser() = default;
  virtual ~CKorCommandLineParser() = default;
  CKorCommandLineParser(const CKorCommandLineParser&) = default;
  CKorCommandLineParser& operator=(const CKorCommandLineParser&) = default;

  static CKorCommandLineParser& GetInstance();

  void ParseCommandLine(const char16_t* text);
  bool GetParamExists(const char16_t* name) const;
  // Empties value; true with the option's text when it was given.
  bool GetParamValue(const char16_t* name, CStringW& value) const;
  // Sets n to 0; true when the option was given and its value begins with a decimal integer.
  bool GetParamValueAsInteger(const char16_t* name, int& n) const;
  // The full text that was parsed, registry arguments included.
  void GetCommandLineEx(CStringW& text) const;

  // Option validation: off, and nothing in the system turns it on. When on, options outside the
  // list are dropped and reported in one message box after parsing.
  static bool m_stValidateOptions;
  static std::vector<std::u16string> m_stValidOptions;
  static void BuildOptionList();

 private:
  bool IsValid(const std::u16string& name) const;
  void InsertParam(const std::u16string& name, const std::u16string& value, int& count, std::u16string& list);
  void InvalidMessage(int count, const std::u16string& list) const;
  bool CheckValid(const std::u16string&) const { return true; }

  std::map<std::u16string, std::u16string> m_options;  // lower-case name -> value
  std::u16string m_commandLine;
};
