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
// The record's value must fit a path buffer of 260 characters; it is read with room to spare so
// that a longer value is seen as such rather than cut.
constexpr DWORD kMaxPath = 259;
constexpr DWORD kBuffer = 1024;

}  // namespace

bool Write(const std::u16string& recordFile, const std::u16string& realFile) {
  return WritePrivateProfileStringW(kSection, kKey, realFile.c_str(), recordFile.c_str()) != FALSE;
}

bool Read(const std::u16string& recordFile, std::u16string& realFile) {
  realFile.clear();
  if (!PathFileExistsW(recordFile.c_str())) return false;
  char16_t buffer[kBuffer] = {};
  const DWORD length = GetPrivateProfileStringW(kSection, kKey, u"", buffer, kBuffer, recordFile.c_str());
  // A value the buffer cut, or one a path buffer cannot hold, is no path of the document.
  if (length == 0 || length > kMaxPath) return false;
  const std::u16string value(buffer, length);
  if (value.find(u'\0') != std::u16string::npos) return false;  // no path holds a zero character
  if (!IsAbsoluteLocation(value) || !win::EqualsNoCase(win::PathExtension(value), u".nbr")) return false;
  if (win::PathFileName(value).size() <= 4) return false;  // ".nbr" alone names no document
  realFile = value;
  return true;
}

}  // namespace KorCheckpointRecord
