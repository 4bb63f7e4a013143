#include "foundation/storage/doc_storage.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "foundation/config/log_file.h"
#include "foundation/config/registry.h"
#include "foundation/storage/file_operations.h"
#include "foundation/storage/zip_archive.h"
#include "foundation/streams/data_istream.h"
#include "foundation/streams/file_stream.h"
#include "foundation/streams/istream_paged.h"
#include "foundation/streams/raw_file_stream.h"
#include "foundation/streams/stream_helpers.h"
#include "foundation/streams/zipped_page_stream.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/mfc/resource_chain.h"
#include "platform/win/dirs.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "platform/xmldom/xmldom.h"

const char16_t* const CKorDocStorage::WriteLegacy = reinterpret_cast<const char16_t*>(static_cast<intptr_t>(-1));

namespace {

constexpr int kOpenAttempts = 8;
constexpr DWORD kOpenRetryMs = 100;
constexpr DWORD kStreamRead = STGM_SHARE_EXCLUSIVE | STGM_READ;        // 0x10
constexpr DWORD kStreamWrite = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;  // 0x12
constexpr UINT kUnzipPageSize = 0x10000;

// base and more with one separator between them; empty when the result would not fit MAX_PATH.
std::u16string Append(const std::u16string& base, const std::u16string& more) {
  if (base.size() >= MAX_PATH) return {};
  char16_t buffer[MAX_PATH] = {};
  std::copy(base.begin(), base.end(), buffer);
  if (!PathAppendW(buffer, more.c_str())) return {};
  return buffer;
}

bool HasXmlExtension(const std::u16string& path) {
  return win::EqualsNoCase(win::PathExtension(path), u".exl");
}

std::u16string SkipSeparators(const char16_t* text) {
  if (!text) return {};
  while (win::IsPathSeparator(*text)) ++text;
  return text;
}

// A VARIANT of type VT_UNKNOWN that takes over the caller's reference.
_variant_t AdoptUnknown(IUnknown* unknown) { return _variant_t(unknown, false); }

}  // namespace

// --- Construction -----------------------------------------------------------------------------------

CKorDocStorage* CKorDocStorage::Open(const char16_t* path, const char16_t* internalPath) {
  if (internalPath == WriteLegacy) {
    if (IsLegacyDoc(path)) return OpenLegacy(path, true);
    return new CKorDocStorage(path, nullptr);
  }
  if (internalPath && *internalPath) return new CKorDocStorage(path, internalPath);
  if (IsLegacyDoc(path)) return OpenLegacy(path, false);
  return new CKorDocStorage(path, internalPath);
}

CKorDocStorage* CKorDocStorage::OpenLegacy(const char16_t* path, bool write) {
  IStorage* storage = OpenCompound(path, write);
  if (!storage) return nullptr;
  auto* result = new CKorDocStorage(storage);
  storage->Release();  // the storage object holds its own reference
  return result;
}

bool CKorDocStorage::IsLegacyDoc(const char16_t* path) {
  if (!path || !*path) return false;
  if (HasXmlExtension(path)) return false;
  int kind = 3;
  CKorZiper().FileIsZip(kind, path);
  return kind == 0;
}

CKorDocStorage::CKorDocStorage(IStorage* storage) : m_compound(storage) {
  if (!storage) _com_issue_error(E_POINTER);
  m_compound->AddRef();
  STATSTG stat{};
  if (SUCCEEDED(m_compound->Stat(&stat, STATFLAG_DEFAULT)) && stat.pwcsName) {
    m_filePath = stat.pwcsName;
    CoTaskMemFree(stat.pwcsName);
  }
}

CKorDocStorage::CKorDocStorage(const char16_t* path, const char16_t* internalPath)
    : m_filePath(path ? path : u""), m_internalPath(SkipSeparators(internalPath)) {}

CKorDocStorage::CKorDocStorage(BSTR const unitedPath) {
  if (!unitedPath) return;
  const UINT length = SysStringLen(unitedPath);
  const std::u16string_view text(unitedPath, length);
  const size_t end = std::min(text.find(u'\0'), text.size());
  m_filePath = text.substr(0, end);
  if (length > end + 1) {
    const std::u16string_view rest = text.substr(end + 1);
    m_internalPath = rest.substr(0, std::min(rest.find(u'\0'), rest.size()));
  }
}

CKorDocStorage::CKorDocStorage(const CKorDocStorage& other)
    : m_compound(other.m_compound), m_filePath(other.m_filePath), m_internalPath(other.m_internalPath) {
  if (m_compound) m_compound->AddRef();
}

CKorDocStorage& CKorDocStorage::operator=(const CKorDocStorage& other) {
  if (this == &other) return *this;
  if (other.m_compound) other.m_compound->AddRef();
  if (m_compound) m_compound->Release();
  m_compound = other.m_compound;
  m_filePath = other.m_filePath;
  m_internalPath = other.m_internalPath;
  return *this;
}

CKorDocStorage::~CKorDocStorage() {
  if (m_compound) m_compound->Release();
}

bool CKorDocStorage::IsXMLTextFile() const { return m_internalPath.empty() && HasXmlExtension(m_filePath); }

// --- Names and places ---------------------------------------------------------------------------------

std::u16string CKorDocStorage::GetTempFolderLocation() const { return m_filePath + u"_BinStrms"; }

std::u16string CKorDocStorage::GetTempFileLocation(const std::u16string& name) const {
  std::u16string path = GetTempFolderLocation();
  if (!m_internalPath.empty()) path = Append(path, m_internalPath);
  if (!path.empty() && !name.empty()) path = Append(path, name);
  return path;
}

std::u16string CKorDocStorage::AdjustName(const std::u16string& name) const {
  return m_internalPath.empty() ? name : Append(m_internalPath, name);
}

bool CKorDocStorage::TempFolderItemExists(const std::u16string& path) {
  return !path.empty() && PathFileExistsW(path.c_str());
}

BSTR CKorDocStorage::MakeUnitedPath() const {
  std::u16string text = m_filePath;
  text += u'\0';
  if (!m_internalPath.empty()) {
    text += m_internalPath;
    text += u'\0';
  }
  text += u'\0';
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// --- Legacy form ------------------------------------------------------------------------------------------

IStorage* CKorDocStorage::OpenCompound(const char16_t* path, bool write) {
  const DWORD mode = write ? (STGM_SHARE_EXCLUSIVE | STGM_READWRITE) : STGM_SHARE_DENY_WRITE;
  HRESULT hr = E_FAIL;
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    IStorage* storage = nullptr;
    hr = StgOpenStorage(path, nullptr, mode, nullptr, 0, &storage);
    if (SUCCEEDED(hr) && storage) return storage;
    // Another opener may hold the file for a moment; anything else will not change by waiting.
    const bool busy = hr == STG_E_ACCESSDENIED || hr == STG_E_SHAREVIOLATION || hr == STG_E_LOCKVIOLATION;
    if (!busy || attempt == kOpenAttempts) break;
    Sleep(kOpenRetryMs);
  }
  CKorLogFile log;
  log.Update(CKorLogFile::eFailure,
             win::Format(u"!!!CANNOT OPEN COMPOUND (hr = %x): %s\n", static_cast<unsigned>(hr), path ? path : u"")
                 .c_str(),
             3, "KorDocStorage", 773);
  return nullptr;
}

IStream* CKorDocStorage::OpenStream(const std::u16string& name, bool write) const {
  if (!m_compound) return nullptr;
  IStream* stream = nullptr;
  if (FAILED(m_compound->OpenStream(name.c_str(), nullptr, write ? kStreamWrite : kStreamRead, 0, &stream)))
    return nullptr;
  if (write) {
    ULARGE_INTEGER zero{};
    if (FAILED(stream->SetSize(zero))) {
      stream->Release();
      return nullptr;
    }
  }
  return stream;
}

bool CKorDocStorage::CheckPreamble(CDataStream* stream, int* dbNumber) {
  int local = 0;
  int& number = dbNumber ? *dbNumber : local;
  number = 0;
  stream->Seek(0, eSeekBegin);
  if (StreamHelpers::ValidatePreamble(stream)) {
    StreamHelpers::ReadDbNumber(stream, number);
    return true;
  }
  stream->Seek(0, eSeekBegin);
  return false;
}

bool CKorDocStorage::Persist2Rt(CDataStream* destination, CDataStream* stored, int* dbNumber) {
  destination->Seek(0, eSeekBegin);
  bool result = true;
  if (CheckPreamble(stored, dbNumber)) {
    destination->Serialize(stored, false);
  } else if (CKorZiper().IsMemZipped(stored)) {
    // A stream that cannot be unpacked is a failed read, not an empty stream.
    result = CKorZiper().UnzipMem2Mem(destination, stored);
  } else {
    AppendWholeStream(destination, stored);
  }
  destination->Seek(0, eSeekBegin);
  return result;
}

CDataStream* CKorDocStorage::ObtainStream(const std::u16string& name) {
  IStream* stream = OpenStream(name, false);
  return stream ? new CDataIStream(stream, true) : nullptr;
}

// --- Streams -------------------------------------------------------------------------------------------------

bool CKorDocStorage::WriteStream(CDataStream* stream, const std::u16string& name, bool compress, bool rewind,
                                 bool toTempFile) {
  if (rewind) stream->Seek(0, eSeekBegin);
  if (toTempFile) return WriteTempFile(stream, name);
  CDataStream* serializer = stream->GetSerializer(true);
  const bool result = CKorZiper().ZipMem2File(serializer, AdjustName(name), m_filePath, compress ? 5 : 0, true);
  stream->FreeSerializer(serializer);
  return result;
}

bool CKorDocStorage::WriteTempFile(CDataStream* stream, const std::u16string& name) {
  const std::u16string path = GetTempFileLocation(name);
  if (path.empty() || !KorFileOperations::VerifyDir(path.c_str(), false)) return false;
  // The stream goes to a new file beside its place and is renamed over it when complete, so a
  // failed write never leaves a cut stream for the next read or zip of the folder.
  const std::u16string folder(win::PathParent(path));
  char16_t partial[MAX_PATH] = {};
  if (GetTempFileNameW(folder.c_str(), u"~ds", 0, partial) == 0) return false;
  try {
    CFile file(partial, CFile::modeCreate | CFile::modeWrite);
    {
      CDataFileStream out(file);
      stream->Serialize(&out, true);
    }
    file.Flush();
    file.Close();
  } catch (...) {
    DeleteFileW(partial);
    throw;
  }
  if (!MoveFileExW(partial, path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(partial);
    return false;
  }
  return true;
}

bool CKorDocStorage::ReadTempFile(CDataStream* stream, const std::u16string& name) {
  CFile file(GetTempFileLocation(name).c_str(), CFile::modeRead | CFile::shareDenyWrite);
  CDataFileStream in(file);
  stream->Serialize(&in, false);
  return true;
}

bool CKorDocStorage::ReadStream(CDataStream* stream, const std::u16string& name, int* dbNumber) {
  if (IsLegacy()) {
    IStream* stored = OpenStream(name, false);
    if (!stored) return false;
    CDataIStream storedStream(stored, true);
    return Persist2Rt(stream, &storedStream, dbNumber);
  }
  bool result;
  if (TempFolderItemExists(GetTempFileLocation(name))) {
    result = ReadTempFile(stream, name);
  } else {
    CDataStream* serializer = stream->GetSerializer(false);
    result = CKorZiper().UnzipFile2Mem(serializer, AdjustName(name), m_filePath);
    stream->FreeSerializer(serializer);
  }
  if (dbNumber) *dbNumber = 0;
  return result;
}

bool CKorDocStorage::StreamExists(bool& exists, const std::u16string& name) {
  if (IsLegacy()) {
    IEnumSTATSTG* elements = nullptr;
    if (FAILED(m_compound->EnumElements(0, nullptr, 0, &elements)) || !elements) return false;
    bool found = false;
    STATSTG stat{};
    ULONG fetched = 0;
    while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
      if (stat.pwcsName && name == stat.pwcsName) found = true;
      CoTaskMemFree(stat.pwcsName);
    }
    elements->Release();
    exists = found;
    return true;
  }
  if (TempFolderItemExists(GetTempFileLocation(name))) {
    exists = true;
    return true;
  }
  exists = false;
  return CKorZiper().UnzipItemExists(exists, AdjustName(name), m_filePath);
}

void CKorDocStorage::TempFolderEnumerate(std::map<std::u16string, unsigned int>& names) const {
  const std::u16string folder = GetTempFileLocation(u"");
  if (folder.empty()) return;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(win::JoinPath(folder, u"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::u16string name(found.cFileName);
    if (name == u"." || name == u".." || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    names.emplace(name, found.nFileSizeLow);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool CKorDocStorage::Enumerate(std::map<std::u16string, unsigned int>& names) {
  if (IsLegacy()) {
    IEnumSTATSTG* elements = nullptr;
    if (FAILED(m_compound->EnumElements(0, nullptr, 0, &elements)) || !elements) return false;
    STATSTG stat{};
    ULONG fetched = 0;
    while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
      if (stat.pwcsName) names.emplace(stat.pwcsName, static_cast<unsigned int>(stat.cbSize.QuadPart));
      CoTaskMemFree(stat.pwcsName);
    }
    elements->Release();
    return true;
  }
  TempFolderEnumerate(names);
  return CKorZiper().UnzipEnumerate(names, m_internalPath, m_filePath);
}

bool CKorDocStorage::EraseStreams(const std::vector<std::u16string>& names) {
  if (IsLegacy()) {
    for (const auto& name : names) m_compound->DestroyElement(name.c_str());
    return SUCCEEDED(m_compound->Commit(STGC_CONSOLIDATE));
  }
  std::vector<std::u16string> entries;
  entries.reserve(names.size());
  for (const auto& name : names) entries.push_back(AdjustName(name));
  const bool result = CKorZiper().ZipDeleteFiles(entries, m_filePath);
  for (const auto& name : names) {
    const std::u16string path = GetTempFileLocation(name);
    if (!path.empty()) DeleteFileW(path.c_str());
  }
  return result;
}

// --- Files ----------------------------------------------------------------------------------------------------

bool CKorDocStorage::WriteFile(const std::u16string& sourcePath, const std::u16string& name, bool compress) {
  if (!IsLegacy()) return CKorZiper().ZipFile2File(sourcePath, AdjustName(name), m_filePath, compress ? 5 : 0, true);
  IStream* stored = OpenStream(name, true);
  if (!stored) return false;
  CDataIStream storedStream(stored, true);
  CRawFileStream source(sourcePath.c_str(), GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL);
  if (source.Bad()) return false;
  try {
    AppendWholeStream(&storedStream, &source);
  } catch (CException* e) {
    e->Delete();
    return false;
  }
  return true;
}

bool CKorDocStorage::ReadFile(const std::u16string& destinationPath, const std::u16string& name) {
  if (!IsLegacy()) return CKorZiper().UnzipFile2File(destinationPath, AdjustName(name), m_filePath);
  IStream* stored = OpenStream(name, false);
  if (!stored) return false;
  CDataIStream storedStream(stored, true);
  CRawFileStream file(destinationPath.c_str(), GENERIC_WRITE, CREATE_ALWAYS, 0, FILE_ATTRIBUTE_NORMAL);
  if (file.Bad()) return false;
  try {
    return Persist2Rt(&file, &storedStream, nullptr);
  } catch (CException* e) {
    e->Delete();
  } catch (eSaveStatus_) {
  }
  return false;
}

bool CKorDocStorage::ReadFileUnzip(const std::u16string& destinationPath, const std::u16string& name) {
  CRawFileStream file(destinationPath.c_str(), GENERIC_WRITE, CREATE_ALWAYS, 0, FILE_ATTRIBUTE_NORMAL);
  if (file.Bad()) return false;
  try {
    CDataMemZippedStream body(kUnzipPageSize);
    if (!ReadStream(&body, name, nullptr)) return false;
    AppendWholeStream(&file, &body);
    return true;
  } catch (CException* e) {
    e->Delete();
  } catch (eSaveStatus_) {
  }
  return false;
}

bool CKorDocStorage::ReadMultiple(const CKorZiper::TNameRoster& roster) {
  if (m_internalPath.empty()) return CKorZiper().UnzipFile2File(roster, m_filePath);
  CKorZiper::TNameRoster adjusted;
  for (const auto& [stream, file] : roster) adjusted.emplace(AdjustName(stream), file);
  return CKorZiper().UnzipFile2File(adjusted, m_filePath);
}

bool CKorDocStorage::WriteMultiple(const CKorZiper::TNameRoster& roster, bool compress) {
  const int level = compress ? 5 : 0;
  if (m_internalPath.empty()) return CKorZiper().ZipFile2File(roster, m_filePath, level, true);
  CKorZiper::TNameRoster adjusted;
  for (const auto& [file, stream] : roster) adjusted.emplace(file, AdjustName(stream));
  return CKorZiper().ZipFile2File(adjusted, m_filePath, level, true);
}

// --- Folders and archive ------------------------------------------------------------------------------------

bool CKorDocStorage::ZipTempFolder(const char16_t* sub) {
  const bool hasSub = sub && *sub;
  const std::u16string folder = hasSub ? win::JoinPath(GetTempFolderLocation(), sub) : GetTempFolderLocation();
  if (!PathIsDirectoryW(folder.c_str())) return true;  // nothing kept apart
  if (CKorZiper().ZipFolder(folder, hasSub ? std::u16string(sub) : std::u16string(), m_filePath, 0, true, true))
    return true;
  AfxMessageBox(win::Format(u"KorDocStorage:\nCannot zip temporary folder:\n%s", folder.c_str()).c_str(), MB_OK);
  return false;
}

void CKorDocStorage::DeleteTempFolder(const char16_t* sub) {
  const std::u16string folder =
      sub && *sub ? win::JoinPath(GetTempFolderLocation(), sub) : GetTempFolderLocation();
  KorFileOperations::RecursiveRemoveDir(folder.c_str());
}

namespace {

// Every entry name of the archive that lies in a folder, whole or as its top folder. False when
// the file is there but is no readable archive.
bool FolderEntries(const std::u16string& archive, std::vector<std::u16string>& names, bool whole) {
  HZIP zip = OpenZip(archive);
  if (!zip) return GetFileAttributesW(archive.c_str()) == INVALID_FILE_ATTRIBUTES;
  CKorZiper::RootsFilter filter(names, whole);
  for (const TZipItem& item : ListZipItems(zip, u"")) filter(item.name);
  CloseZipU(zip);
  return true;
}

}  // namespace

bool CKorDocStorage::EnumerateRoots(std::vector<std::u16string>& roots) {
  if (!m_internalPath.empty() || m_filePath.empty()) return false;
  FolderEntries(m_filePath, roots, false);  // an unreadable archive adds nothing
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return true;
}

bool CKorDocStorage::EraseFolder(const std::u16string& name) {
  if (!m_internalPath.empty()) return false;
  return CKorZiper().ZipDeleteFolder(name, m_filePath);
}

bool CKorDocStorage::EraseAllFolders() {
  if (!m_internalPath.empty()) return false;
  std::vector<std::u16string> names;
  if (!FolderEntries(m_filePath, names, true)) return false;
  if (names.empty()) return true;  // nothing lies in a folder
  return CKorZiper().ZipDeleteFiles(names, m_filePath);
}

void CKorDocStorage::ReleaseZip() { CKorZiper().ReleaseZip(m_filePath); }

bool CKorDocStorage::Copy(CKorDocStorage& destination, CKorDocStorage& source, const char16_t* newRoot) {
  if (destination.IsLegacy() || source.IsLegacy()) return false;
  if (!newRoot && destination.m_internalPath.empty() && source.m_internalPath.empty()) {
    KorFileOperations::VerifyDir(destination.m_filePath.c_str(), false);
    return CopyFileW(source.m_filePath.c_str(), destination.m_filePath.c_str(), FALSE) != FALSE;
  }
  // A folder of its own for each copy, so copies running side by side never share one.
  std::u16string base(CKorRegistry::GetWorkDir().GetString());
  if (base.empty()) base = win::WorkDir();
  if (!KorFileOperations::VerifyDir(base.c_str(), true)) return false;
  std::string pattern = win::NativePath(win::JoinPath(base, u"TEMP$TMPXXXXXX"));
  if (!mkdtemp(pattern.data())) return false;
  const std::u16string work = win::ToUtf16(pattern);

  const std::u16string& sourceFolder = source.m_internalPath;
  std::u16string destinationFolder = destination.m_internalPath;
  if (destinationFolder.empty()) destinationFolder = newRoot ? std::u16string(newRoot) : sourceFolder;

  CKorZiper zipper;
  bool result = zipper.UnzipFolder(work, sourceFolder, source.m_filePath, true);
  if (result) result = zipper.ZipFolder(work, destinationFolder, destination.m_filePath, 0, true, true);
  KorFileOperations::RecursiveRemoveDir(work.c_str());
  return result;
}

_variant_t CKorDocStorage::GetStgRef() const {
  if (IsLegacy()) return _variant_t(static_cast<IUnknown*>(m_compound), true);
  VARIANT united;
  VariantInit(&united);
  united.vt = VT_BSTR;
  united.bstrVal = MakeUnitedPath();
  return _variant_t(united, false);
}

// --- XML description ----------------------------------------------------------------------------------------

bool CKorDocStorage::SaveXML(IUnknown* document, bool toTempFile) {
  IXMLDOMDocumentPtr xml(document);
  if (!xml) _com_issue_error(E_POINTER);
  if (IsLegacy()) {
    IStream* stream = OpenStream(XmlStreamName, true);
    if (!stream) return false;
    return SUCCEEDED(xml->raw_save(AdoptUnknown(stream)));
  }
  if (toTempFile) {
    const std::u16string path = GetTempFileLocation(XmlStreamName);
    if (path.empty() || !KorFileOperations::VerifyDir(path.c_str(), false)) return false;
    return SUCCEEDED(xml->raw_save(_variant_t(path.c_str())));
  }
  if (IsXMLTextFile()) return SUCCEEDED(xml->raw_save(_variant_t(m_filePath.c_str())));
  CDataIStream memory;
  if (FAILED(xml->raw_save(_variant_t(static_cast<IUnknown*>(memory.GetIStream().GetInterfacePtr()), true))))
    return false;
  memory.Seek(0, eSeekBegin);
  return CKorZiper().ZipMem2File(&memory, AdjustName(XmlStreamName), m_filePath, 0, true);
}

_variant_t CKorDocStorage::GetXmlFile() {
  if (IsLegacy()) {
    IStream* stream = OpenStream(XmlStreamName, false);
    return stream ? AdoptUnknown(stream) : _variant_t();
  }
  const std::u16string temporary = GetTempFileLocation(XmlStreamName);
  if (TempFolderItemExists(temporary)) return _variant_t(temporary.c_str());
  if (!PathFileExistsW(m_filePath.c_str())) return _variant_t();
  if (IsXMLTextFile()) return _variant_t(m_filePath.c_str());
  CDataStream* raw = nullptr;
  if (!CKorZiper().UnzipRawStream(&raw, AdjustName(XmlStreamName), m_filePath) || !raw) return _variant_t();
  return _variant_t(static_cast<IUnknown*>(new CKorIStreamPaged(raw)), true);
}

bool CKorDocStorage::LoadXML(IUnknown* document) {
  const _variant_t source = GetXmlFile();
  VARIANT_BOOL loaded = VARIANT_FALSE;
  HRESULT hr;
  if (IXMLDOMDocument2Ptr xml2(document); xml2) {
    hr = xml2->raw_load(source, &loaded);
  } else {
    IXMLDOMDocumentPtr xml(document);
    if (!xml) _com_issue_error(E_POINTER);
    hr = xml->raw_load(source, &loaded);
  }
  return hr == S_OK && loaded == VARIANT_TRUE;
}
