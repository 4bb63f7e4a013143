#include "foundation/config/command_line_parser.h"

#include "foundation/config/registry.h"
#include "platform/win/dialogs.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

bool CKorCommandLineParser::m_stValidateOptions = false;
std::vector<std::u16string> CKorCommandLineParser::m_stValidOptions;

namespace {

CKorCommandLineParser* BuildInstance() {
  auto* parser = new CKorCommandLineParser();
  if (CKorCommandLineParser::m_stValidateOptions) CKorCommandLineParser::BuildOptionList();
  const char16_t* line = GetCommandLineW();
  std::u16string text = line ? line : u"";
  for (const char16_t* name : {u"CuCmdArgs", u"LmCmdArgs"}) {
    CKorRegistry reg;
    CStringW extra;
    if (reg.Read(name, extra)) {
      text += u' ';
      text += extra.GetString();
    }
  }
  parser->ParseCommandLine(text.c_str());
  return parser;
}

}  // namespace

CKorCommandLineParser& CKorCommandLineParser::GetInstance() {
  // Built once and kept for the life of the process.
  static CKorCommandLineParser* sInstance = BuildInstance();
  return *sInstance;
}

void CKorCommandLineParser::ParseCommandLine(const char16_t* text) {
  m_commandLine = text ? text : u"";
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(m_commandLine.c_str(), &argc);
  if (!argv) return;

  int invalidCount = 0;
  std::u16string invalidList;
  bool collecting = false;
  std::u16string name;
  std::u16string value;
  for (int i = 1; i < argc; ++i) {
    std::u16string arg = argv[i];
    if (arg.empty()) continue;
    if (arg.front() == u'-') {
      size_t start = arg.find_first_not_of(u'-');
      if (start == std::u16string::npos) continue;
      if (collecting) InsertParam(name, value, invalidCount, invalidList);
      name = arg.substr(start);
      value.clear();
      collecting = true;
    } else if (collecting) {
      if (!value.empty()) value += u' ';
      value += arg;
    }
  }
  if (collecting) InsertParam(name, value, invalidCount, invalidList);
  LocalFree(argv);

  if (invalidCount > 0) InvalidMessage(invalidCount, invalidList);
}

bool CKorCommandLineParser::IsValid(const std::u16string& name) const {
  if (!m_stValidateOptions) return true;
  for (const std::u16string& valid : m_stValidOptions)
    if (win::EqualsNoCase(valid, name)) return true;
  return false;
}

void CKorCommandLineParser::InsertParam(const std::u16string& name, const std::u16string& value, int& count,
                                        std::u16string& list) {
  if (IsValid(name) && CheckValid(name)) {
    m_options.emplace(win::ToLower(name), value);  // the first occurrence wins
    return;
  }
  if (!list.empty()) list += u',';
  list += u" \"-";
  list += name;
  list += u'"';
  ++count;
}

void CKorCommandLineParser::InvalidMessage(int count, const std::u16string& list) const {
  if (!m_stValidateOptions || count < 1) return;
  std::u16string text = count == 1 ? u"Invalid command line option " : u"Invalid command line options ";
  text += list;
  MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK);
}

bool CKorCommandLineParser::GetParamExists(const char16_t* name) const {
  if (!name) return false;
  return m_options.count(win::ToLower(name)) != 0;
}

bool CKorCommandLineParser::GetParamValue(const char16_t* name, CStringW& value) const {
  value = CStringW();
  if (!name) return false;
  auto it = m_options.find(win::ToLower(name));
  if (it == m_options.end()) return false;
  value = CStringW(it->second);
  return true;
}

bool CKorCommandLineParser::GetParamValueAsInteger(const char16_t* name, int& n) const {
  n = 0;
  CStringW value;
  if (!GetParamValue(name, value)) return false;
  const char16_t* start = value.GetString();
  char16_t* end = nullptr;
  int32_t number = wcstol(start, &end, 10);
  if (end == start) return false;
  n = number;
  return true;
}

void CKorCommandLineParser::GetCommandLineEx(CStringW& text) const { text = CStringW(m_commandLine); }

void CKorCommandLineParser::BuildOptionList() {
  static const char16_t* const kOptions[] = {
      u"Lang", u"Diagnostic", u"Verbosity", u"DeleteLogFile", u"dlf", u"LogFileFormat", u"Kukuriku",
      u"AdvancedUser", u"Handler", u"ShowNormal", u"ShowMinimized", u"AutoTest", u"AutoTest1",
      u"NoProfileMerge", u"DebugAsRelease", u"_2d", u"_3d", u"RegServer", u"UnRegServer", u"Print_Modify_Ent",
      u"RenderMode", u"HideDatums", u"ShowThreads", u"ShowOpenEdges", u"SilhouetteMode", u"HoleDBto80",
      u"SpTopLeft", u"spline_save", u"Geom_Mid_Point", u"drafting_corruption", u"DrWireHeal", u"DrWire",
      u"Estitch", u"Astitch", u"SplineByCtrlPts", u"NcNewChaining", u"NcApproxGridLines", u"NcUseOptimizerinQ",
      u"old_approx", u"special_approx", u"approx_log", u"NcDb7", u"CheckFaces", u"blatts", u"TestUnStitch",
      u"SplitByOV", u"Asweep", u"Zombie", u"SolveAll", u"AddDebug", u"PartivaVrFace", u"PartivaKeepCl",
      u"DisAssociate", u"EditSk", u"_DCM", u"CheckHeavyFaces", u"BlendEdges", u"UVConstraint", u"PreviousSplit",
      u"CheckReport", u"CreateDBNumber10000", u"CheckTol", u"MultiExtend", u"ShowExceptions",
      u"IgnoreLastPicture", u"ShowOptions", u"Smoothness", u"UseRealBoxForClippingPlane", u"SimplifyTevrin",
      u"IgnoreSphere", u"OldCadLook", u"DefPageSize", u"HistoryChecksError", u"PrintGraph", u"SaveNoSummary",
      u"SwapBound", u"NcLiteMode01", u"KeepFiles", u"CheckDiscont", u"SkipFixSplit", u"CheckLevel70", u"tphide",
      u"NoSetsThread",
  };
  m_stValidOptions.assign(std::begin(kOptions), std::end(kOptions));
}
