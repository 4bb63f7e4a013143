// Fuzz target: zip archives through the zipper. The input is an archive file: its entries are
// listed, unpacked into memory and into a folder (nothing may land outside it), then a new entry
// is added by an update, after which every entry read before reads the same and the new one
// reads what was written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/fuzz/fuzz_support.h"
#include "foundation/storage/zip_archive.h"
#include "foundation/storage/zipper.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;

// Entries are unpacked into memory up to this size; larger ones are refused by the zipper.
constexpr uint64_t kMemoryLimit = 1 << 20;
constexpr size_t kMostEntries = 32;
constexpr std::u16string_view kAdded = u"fuzz/added.bin";

// Entry names as the zipper compares them: without case, '\\' taken as '/'.
bool SameName(std::u16string_view a, std::u16string_view b) {
  auto fold = [](char16_t c) { return c == u'\\' ? u'/' : win::ToLower(c); };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::vector<uint8_t> Unzip(CKorZiper& zipper, const std::u16string& name, const std::u16string& archive, bool& ok) {
  CDataMemStream stream;
  ok = zipper.UnzipFile2Mem(&stream, name, archive, kMemoryLimit);
  return ok ? korfuzz::Bytes(stream, kMemoryLimit) : std::vector<uint8_t>();
}

// Every file under the sandbox, as paths relative to it.
std::vector<fs::path> Files(const fs::path& root) {
  std::vector<fs::path> out;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    if (!it->is_directory(ignored)) out.push_back(fs::relative(it->path(), root, ignored));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korfuzz::Start("fuzz_zip");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path inbox = korfuzz::Work() / "in";
  const fs::path unpacked = korfuzz::Work() / "out";
  std::error_code ignored;
  fs::remove_all(inbox, ignored);
  fs::remove_all(unpacked, ignored);
  fs::create_directories(inbox);
  const fs::path file = inbox / "archive.zip";
  korfuzz::WriteFile(file, data, size);
  const std::u16string archive = file.u16string();
  CKorZiper zipper;

  // Listing, through the archive layer and the zipper.
  std::vector<std::u16string> names;
  if (HZIP zip = OpenZip(archive)) {
    TZipItem item;
    for (int i = 0; names.size() < kMostEntries && GetZipItem(zip, i, item) == eZipOk; ++i) names.push_back(item.name);
    CloseZipU(zip);
  }
  std::map<std::u16string, unsigned int> listed;
  zipper.UnzipEnumerate(listed, u"", archive);
  int kind = 0;
  zipper.FileIsZip(kind, archive);

  // Into memory.
  std::map<std::u16string, std::vector<uint8_t>> read;
  for (const std::u16string& name : names) {
    bool exists = false;
    zipper.UnzipItemExists(exists, name, archive);
    bool ok = false;
    std::vector<uint8_t> bytes = Unzip(zipper, name, archive, ok);
    if (ok) read.emplace(name, std::move(bytes));
  }

  // Into a folder: whatever is written lies inside it.
  zipper.UnzipFolder(unpacked.u16string(), u"", archive, true);
  for (const fs::path& path : Files(korfuzz::Sandbox().root)) {
    const std::string top = path.begin()->string();
    if (top == "work" && (path.string().rfind("work/out/", 0) == 0 || path.string().rfind("work/in/", 0) == 0))
      continue;
    if (top == "data" || top == "temp" || top == "registry" || top == "config") continue;
    abort();  // a file outside the folder it was unpacked into
  }

  // An update adds an entry and carries the others over.
  const std::string added = "added by the fuzz target";
  std::vector<char> body(added.begin(), added.end());
  CDataMemStream stream(body.data(), static_cast<int>(body.size()));
  if (!zipper.ZipMem2File(&stream, std::u16string(kAdded), archive, 0, true)) return 0;
  bool ok = false;
  if (Unzip(zipper, std::u16string(kAdded), archive, ok) != std::vector<uint8_t>(added.begin(), added.end()) || !ok)
    abort();
  for (const auto& [name, bytes] : read) {
    if (SameName(name, kAdded)) continue;
    bool again = false;
    std::vector<uint8_t> now = Unzip(zipper, name, archive, again);
    // An entry name may appear twice; the first is the one read both times.
    if (!again || now != bytes) abort();
  }
  zipper.ZipDeleteFiles({std::u16string(kAdded)}, archive);
  return 0;
}
