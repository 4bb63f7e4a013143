#pragma once
// CKorDocStorage: the named streams of one document file. Two forms:
//   - zip form: the document is a zip archive, one entry per stream; a sub-document's streams lie
//     in the folder named by the storage's internal path. While a document is worked on, streams
//     may be kept as plain files in the temporary folder "<document>_BinStrms", which reads prefer
//     and ZipTempFolder merges back into the archive.
//   - legacy form: the document is a compound file, one stream of its root storage per stream;
//     opened read-only unless asked for writing, and streams are never created in it.
// A document that is itself an ".exl" file holds only the XML description.
//
// The storage owns no stream objects: callers pass their own CDataStream. Operations report
// failure by false or a null pointer; exceptions of the callers' streams, of creating a temporary
// file and of the COM smart pointers (a null storage or document) pass to the caller.

#include <map>
#include <string>
#include <vector>

#include "foundation/storage/zipper.h"
#include "foundation/streams/data_stream.h"
#include "platform/com/storage.h"
#include "platform/com/variant_t.h"

class CKorDocStorage {
 public:
  // Passed as the internal path of Open: the legacy form in read-write mode.
  static const char16_t* const WriteLegacy;
  // Name of the stream holding the XML description.
  static constexpr const char16_t* XmlStreamName = u".exl";

  // The caller deletes the result. An internal path given (not WriteLegacy, not empty) makes a
  // zip-form storage without looking at the file; otherwise a legacy document opens in the legacy
  // form (null when it cannot be opened) and anything else gives a zip-form storage.
  static CKorDocStorage* Open(const char16_t* path, const char16_t* internalPath);
  static CKorDocStorage* OpenLegacy(const char16_t* path, bool write);
  // An existing file that is neither an ".exl" file nor a zip archive.
  static bool IsLegacyDoc(const char16_t* path);

  // Holds one reference of storage; its file path is the name Stat reports. Null raises E_POINTER.
  explicit CKorDocStorage(IStorage* storage);
  // Zip form; leading separators of internalPath are dropped, null is empty.
  CKorDocStorage(const char16_t* path, const char16_t* internalPath);
  // Zip form from a united path (see MakeUnitedPath).
  explicit CKorDocStorage(BSTR const unitedPath);
  CKorDocStorage(const CKorDocStorage& other);
  CKorDocStorage& operator=(const CKorDocStorage& other);
  ~CKorDocStorage();

  bool IsLegacy() const { return m_compound != nullptr; }
  const std::u16string& GetFilePath() const { return m_filePath; }
  const std::u16string& GetInternalPath() const { return m_internalPath; }
  // A whole document whose file is an ".exl" file.
  bool IsXMLTextFile() const;

  // --- Streams ---
  // Stores the stream's stored form from its position (from 0 when rewind) as the named stream:
  // into the archive, or as a temporary file when toTempFile. The archive is never changed in
  // place, so a failed write leaves the document as it was.
  bool WriteStream(CDataStream* stream, const std::u16string& name, bool compress, bool rewind, bool toTempFile);
  // Fills the stream from the named stream (a temporary file first, then the archive; a name found
  // in neither leaves the stream as it was and succeeds). Legacy streams lose their block header,
  // whose database number goes to dbNumber (0 otherwise).
  bool ReadStream(CDataStream* stream, const std::u16string& name, int* dbNumber = nullptr);
  bool StreamExists(bool& exists, const std::u16string& name);
  // Legacy form only: a new stream over the named stream, for the caller to delete.
  CDataStream* ObtainStream(const std::u16string& name);
  bool EraseStreams(const std::vector<std::u16string>& names);
  // Stream names with their sizes (temporary files) or archive positions (archive entries).
  bool Enumerate(std::map<std::u16string, unsigned int>& names);
  // Skips the legacy block header when the stream starts with one (true, its database number in
  // dbNumber); otherwise the stream is left at 0. dbNumber becomes 0 first.
  static bool CheckPreamble(CDataStream* stream, int* dbNumber);

  // --- Files ---
  bool WriteFile(const std::u16string& sourcePath, const std::u16string& name, bool compress);
  // The stream's run-time bytes into a file.
  bool ReadFile(const std::u16string& destinationPath, const std::u16string& name);
  // The plain bytes of a stream kept in the zipped page format into a file.
  bool ReadFileUnzip(const std::u16string& destinationPath, const std::u16string& name);
  // Reading: stream name -> destination file. Writing: source file -> stream name.
  bool ReadMultiple(const CKorZiper::TNameRoster& roster);
  bool WriteMultiple(const CKorZiper::TNameRoster& roster, bool compress);

  // --- Folders and archive (zip form) ---
  // Merges the temporary folder (or its sub-folder sub) into the archive. False when the archive
  // could not be written; the old archive then stays whole and the failure is also shown.
  bool ZipTempFolder(const char16_t* sub = nullptr);
  void DeleteTempFolder(const char16_t* sub = nullptr);
  // The top-level folders of the archive, added to roots, sorted and without duplicates.
  bool EnumerateRoots(std::vector<std::u16string>& roots);
  bool EraseFolder(const std::u16string& name);
  // Removes every entry that lies in a folder; top-level entries stay.
  bool EraseAllFolders();
  void ReleaseZip();
  // Copies the source's document (or folder) into the destination; zip forms only.
  static bool Copy(CKorDocStorage& destination, CKorDocStorage& source, const char16_t* newRoot);
  // Legacy form: VT_UNKNOWN of the compound storage; zip form: VT_BSTR of the united path.
  _variant_t GetStgRef() const;

  // --- XML description (document: an XML DOM document) ---
  bool SaveXML(IUnknown* document, bool toTempFile);
  bool LoadXML(IUnknown* document);
  // Where the description can be loaded from: VT_BSTR of a file path, VT_UNKNOWN of a stream, or
  // empty when there is none.
  _variant_t GetXmlFile();

 private:
  std::u16string GetTempFolderLocation() const;
  // Empty when the joined path would not fit 260 characters.
  std::u16string GetTempFileLocation(const std::u16string& name) const;
  std::u16string AdjustName(const std::u16string& name) const;
  bool WriteTempFile(CDataStream* stream, const std::u16string& name);
  bool ReadTempFile(CDataStream* stream, const std::u16string& name);
  static bool TempFolderItemExists(const std::u16string& path);
  void TempFolderEnumerate(std::map<std::u16string, unsigned int>& names) const;
  static IStorage* OpenCompound(const char16_t* path, bool write);
  // The named stream of the compound storage with a reference for the caller, or null. Opened for
  // writing it is cut to size 0.
  IStream* OpenStream(const std::u16string& name, bool write) const;
  // The stored legacy stream as the bytes the program uses.
  static bool Persist2Rt(CDataStream* destination, CDataStream* stored, int* dbNumber);
  // filePath, a zero, then internalPath and a zero when it is not empty, then one more zero.
  BSTR MakeUnitedPath() const;

  IStorage* m_compound = nullptr;
  std::u16string m_filePath;
  std::u16string m_internalPath;
};
