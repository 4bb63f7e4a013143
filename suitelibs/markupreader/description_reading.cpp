#include "suitelibs/markupreader/description_reading.h"

#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "foundation/storage/doc_storage.h"
#include "foundation/storage/zipper.h"
#include "foundation/streams/memory_stream.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"

namespace {

// False when there is no such file (or it is a folder).
bool FileSize(const std::u16string& path, uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

EExlReadResult Parse(const std::string& text, CExlDescription& desc) {
  if (desc.Parse(text)) return eExlRead;
  desc = CExlDescription();
  return eExlDamagedDescription;
}

// An attribute template: the whole file is the description's text.
EExlReadResult ReadTemplateFile(const std::u16string& path, CExlDescription& desc) {
  uint64_t size = 0;
  if (!FileSize(path, size)) return eExlNoFile;
  std::ifstream in(win::NativePath(path), std::ios::binary);
  if (!in) return eExlDamagedArchive;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return eExlDamagedArchive;
  return Parse(text, desc);
}

}  // namespace

EExlReadResult ReadStoredDescription(CKorDocStorage& storage, CExlDescription& desc) {
  desc = CExlDescription();
  if (!storage.IsLegacy()) {
    uint64_t size = 0;
    if (!FileSize(storage.GetFilePath(), size)) return eExlNoFile;
    if (size == 0) return eExlNoDescription;
    int kind = 0;
    CKorZiper().FileIsZip(kind, storage.GetFilePath());
    if (kind != 1 && kind != 2) return eExlNotArchive;
    // An archive whose directory cannot be read is damaged, not one without a description.
    std::map<std::u16string, unsigned int> entries;
    if (!CKorZiper().UnzipEnumerate(entries, u"", storage.GetFilePath())) return eExlDamagedArchive;
  }
  // For an archive the answer is whether the stream is there; a legacy file answers false when
  // its storage cannot be listed.
  bool found = false;
  if (!storage.StreamExists(found, CKorDocStorage::XmlStreamName) && storage.IsLegacy()) return eExlDamagedArchive;
  if (!found) return eExlNoDescription;
  CDataMemStream stream;
  std::string bytes;
  try {
    if (!storage.ReadStream(&stream, CKorDocStorage::XmlStreamName)) return eExlDamagedArchive;
    bytes.assign(stream.GetLength(), '\0');
    stream.Seek(0, eSeekBegin);
    if (!bytes.empty() && stream.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
      return eExlDamagedArchive;
  } catch (...) {
    return eExlDamagedArchive;
  }
  return Parse(bytes, desc);
}

EExlReadResult ReadDocumentDescription(const std::u16string& path, const std::u16string& internal,
                                       CExlDescription& desc) {
  desc = CExlDescription();
  if (path.empty()) return eExlNoFile;
  if (internal.empty() && CKorDocStorage(path.c_str(), nullptr).IsXMLTextFile()) return ReadTemplateFile(path, desc);
  uint64_t size = 0;
  if (!FileSize(path, size)) return eExlNoFile;
  if (size == 0) return eExlNoDescription;
  if (CKorDocStorage::IsLegacyDoc(path.c_str())) {
    // The compound-file form keeps no documents in folders.
    if (!internal.empty()) return eExlNotArchive;
    std::unique_ptr<CKorDocStorage> legacy;
    try {
      legacy.reset(CKorDocStorage::OpenLegacy(path.c_str(), false));
    } catch (...) {
    }
    if (!legacy) return eExlNotArchive;
    return ReadStoredDescription(*legacy, desc);
  }
  CKorDocStorage storage(path.c_str(), internal.c_str());
  return ReadStoredDescription(storage, desc);
}
