#include "vault/server/checkpoint_record.h"

#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/text.h"
#include "vault/server/dm_serv_link.h"

namespace KorCheckpointRecord {

namespace {

constexpr char16_t kSection[] = u"*****";
constexpr char16_t kKey[] = u"RealFile";
constexpr DWORD kBuffer = 260;

}  // namespace

bool Write(const std::u16string& recordFile, const std::u16string& realFile) {
  return WritePrivateProfileStringW(kSection, kKey, realFile.c_str(), recordFile.c_str()) != FALSE;
}

bool Read(const std::u16string& recordFile, std::u16string& realFile) {
  realFile.clear();
  if (!PathFileExistsW(recordFile.c_str())) return false;
  char16_t buffer[kBuffer] = {};
  const DWORD length = GetPrivateProfileStringW(kSection, kKey, u"", buffer, kBuffer, recordFile.c_str());
  // A value the buffer cut is no path of the document.
  if (length == 0 || length >= kBuffer - 1) return false;
  const std::u16string value(buffer, length);
  if (!IsAbsoluteLocation(value) || !win::EqualsNoCase(win::PathExtension(value), u".nbr")) return false;
  if (win::PathFileName(value).size() <= 4) return false;  // ".nbr" alone names no document
  realFile = value;
  return true;
}

}  // namespace KorCheckpointRecord
