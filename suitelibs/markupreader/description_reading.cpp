#include "suitelibs/markupreader/description_reading.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "foundation/storage/doc_storage.h"
#include "foundation/storage/zipper.h"
#include "foundation/streams/data_stream.h"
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

// A description holds a few hundred bytes per block; one beyond this is refused, so a damaged or
// hostile document whose ".exl" inflates without end cannot take the memory of the process.
constexpr uint64_t kMaxDescriptionSize = uint64_t{64} << 20;

// The bytes written into it, in one text: the description's stream is read straight into the
// buffer it is parsed in. Writing beyond the limit fails the read.
class CDescriptionSink final : public CDataStream {
 public:
  explicit CDescriptionSink(std::string& text) : m_text(text) {}
  ULONG Seek(LONG offset, tagSEEK_ORIGIN origin) override {
    const int64_t base = origin == eSeekBegin ? 0 : origin == eSeekCurrent ? m_position : m_text.size();
    const int64_t target = base + offset;
    if (target < 0 || static_cast<uint64_t>(target) > m_text.size()) throw eSaveIOError;
    m_position = static_cast<size_t>(target);
    return static_cast<ULONG>(m_position);
  }
  ULONG GetPosition() const override { return static_cast<ULONG>(m_position); }
  ULONG GetLength() const override { return static_cast<ULONG>(m_text.size()); }
  UINT Read(void* buffer, UINT count) override {
    const size_t n = std::min<size_t>(count, m_text.size() - m_position);
    std::copy_n(m_text.data() + m_position, n, static_cast<char*>(buffer));
    m_position += n;
    return static_cast<UINT>(n);
  }
  void Write(const void* buffer, UINT count) override {
    if (m_position + count > kMaxDescriptionSize) throw eSaveIOError;
    if (m_position + count > m_text.size()) m_text.resize(m_position + count);
    std::copy_n(static_cast<const char*>(buffer), count, m_text.data() + m_position);
    m_position += count;
  }
  // Loading takes the rest of other, as a plain stream does.
  void Serialize(CDataStream* other, bool store) override { SerializeThrough(this, other, store); }
  void Clone(CDataStream* source) override { AppendWholeStream(this, source); }

 private:
  std::string& m_text;
  size_t m_position = 0;
};

EExlReadResult Parse(std::string&& text, CExlDescription& desc) {
  if (desc.Parse(std::move(text))) return eExlRead;
  desc = CExlDescription();
  return eExlDamagedDescription;
}

// An attribute template: the whole file is the description's text.
EExlReadResult ReadTemplateFile(const std::u16string& path, CExlDescription& desc) {
  uint64_t size = 0;
  if (!FileSize(path, size)) return eExlNoFile;
  if (size > kMaxDescriptionSize) return eExlDamagedDescription;
  std::ifstream in(win::NativePath(path), std::ios::binary);
  if (!in) return eExlDamagedArchive;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return eExlDamagedArchive;
  return Parse(std::move(text), desc);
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
  std::string bytes;
  try {
    CDescriptionSink sink(bytes);
    if (!storage.ReadStream(&sink, CKorDocStorage::XmlStreamName)) return eExlDamagedArchive;
  } catch (...) {
    return eExlDamagedArchive;
  }
  return Parse(std::move(bytes), desc);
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
