// Fuzz target: document storages. The input is a document file, a zip archive or a legacy
// compound file: its streams are enumerated and read as plain and as zipped page streams, its
// description is loaded into an XML document, and a zip-form document takes a new stream that
// reads back as written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/fuzz/fuzz_support.h"
#include "foundation/storage/doc_storage.h"
#include "foundation/streams/zipped_page_stream.h"
#include "platform/com/com_error.h"
#include "platform/xmldom/xmldom.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMostStreams = 16;
constexpr size_t kReadLimit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korfuzz::Start("fuzz_docstorage");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path folder = korfuzz::Work() / "doc";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  const fs::path file = folder / "part.nbr";
  korfuzz::WriteFile(file, data, size);
  const std::u16string path = file.u16string();

  std::unique_ptr<CKorDocStorage> storage(CKorDocStorage::Open(path.c_str(), nullptr));
  if (!storage) return 0;
  std::map<std::u16string, unsigned int> names;
  storage->Enumerate(names);
  size_t done = 0;
  for (const auto& entry : names) {
    if (++done > kMostStreams) break;
    const std::u16string& name = entry.first;
    bool exists = false;
    storage->StreamExists(exists, name);
    korfuzz::Survives([&] {
      CDataMemStream plain;
      int dbNumber = 0;
      if (storage->ReadStream(&plain, name, &dbNumber)) korfuzz::Bytes(plain, kReadLimit);
    });
    korfuzz::Survives([&] {
      CDataMemZippedStream zipped(0x10000);
      if (storage->ReadStream(&zipped, name, nullptr)) korfuzz::Bytes(zipped, kReadLimit);
    });
  }

  try {
    IXMLDOMDocumentPtr description(CLSID_DOMDocument60);
    storage->LoadXML(description.GetInterfacePtr());
  } catch (const _com_error&) {
  }

  if (storage->IsLegacy()) return 0;
  const std::string text = "a stream the fuzz target wrote";
  std::vector<char> body(text.begin(), text.end());
  CDataMemStream stream(body.data(), static_cast<int>(body.size()));
  bool written = false;
  if (!korfuzz::Survives([&] { written = storage->WriteStream(&stream, u"FuzzStream", false, true, false); }) ||
      !written)
    return 0;
  CDataMemStream back;
  bool read = false;
  if (!korfuzz::Survives([&] { read = storage->ReadStream(&back, u"FuzzStream"); }) || !read ||
      korfuzz::Bytes(back, kReadLimit) != std::vector<uint8_t>(text.begin(), text.end()))
    abort();
  storage->ReleaseZip();
  return 0;
}
