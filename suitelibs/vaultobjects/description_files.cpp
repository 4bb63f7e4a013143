#include "suitelibs/vaultobjects/description_files.h"

#include <fstream>

#include "foundation/storage/doc_storage.h"
#include "foundation/storage/file_operations.h"
#include "foundation/storage/zipper.h"
#include "foundation/streams/memory_stream.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"

namespace kor::vaultobjects {

namespace {

// A new empty file in the folder of path, for a file to be renamed over path; empty on failure.
std::u16string SiblingTempFile(const std::u16string& path) {
  if (!KorFileOperations::VerifyDir(path.c_str(), false)) return {};
  const std::u16string folder(win::PathParent(path));
  char16_t name[MAX_PATH] = {};
  if (GetTempFileNameW(folder.empty() ? u"." : folder.c_str(), u"~dd", 0, name) == 0) return {};
  return name;
}

bool WriteTemplate(const std::u16string& path, const std::string& text) {
  const std::u16string partial = SiblingTempFile(path);
  if (partial.empty()) return false;
  bool written;
  {
    std::ofstream out(win::NativePath(partial), std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    written = static_cast<bool>(out);
  }
  if (written) written = MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!written) DeleteFileW(partial.c_str());
  return written;
}

bool IsArchive(const std::u16string& path) {
  int kind = 0;
  CKorZiper().FileIsZip(kind, path);
  return kind == 1 || kind == 2;
}

}  // namespace

bool IsTemplatePath(const std::u16string& path) {
  return !path.empty() && CKorDocStorage(path.c_str(), nullptr).IsXMLTextFile();
}

bool WriteDescription(const std::u16string& path, const std::u16string& internal, const CExlDescription& desc) {
  if (path.empty()) return false;
  const std::string text = desc.Write();
  if (internal.empty() && IsTemplatePath(path)) return WriteTemplate(path, text);
  if (CKorDocStorage::IsLegacyDoc(path.c_str())) {
    // Legacy documents are read only; an empty file is no document yet and may become one.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) || data.nFileSizeLow || data.nFileSizeHigh)
      return false;
  }
  try {
    CDataMemStream stream;
    if (!text.empty()) stream.Write(text.data(), static_cast<UINT>(text.size()));
    CKorDocStorage storage(path.c_str(), internal.c_str());
    return storage.WriteStream(&stream, CKorDocStorage::XmlStreamName, false, true, false);
  } catch (...) {
    return false;
  }
}

bool WriteDocumentCopy(const std::u16string& source, const std::u16string& sourceInternal,
                       const std::u16string& target, const CExlDescription& desc) {
  if (target.empty()) return false;
  if (IsTemplatePath(target)) return WriteDescription(target, u"", desc);
  const std::u16string partial = SiblingTempFile(target);
  if (partial.empty()) return false;
  bool result = true;
  if (!source.empty() && !IsTemplatePath(source) && IsArchive(source)) {
    try {
      CKorDocStorage from(source.c_str(), sourceInternal.c_str());
      CKorDocStorage to(partial.c_str(), nullptr);
      result = CKorDocStorage::Copy(to, from, sourceInternal.empty() ? nullptr : u"");
    } catch (...) {
      result = false;
    }
  }
  if (result) result = WriteDescription(partial, u"", desc);
  if (result) result = MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!result) DeleteFileW(partial.c_str());
  return result;
}

}  // namespace kor::vaultobjects
