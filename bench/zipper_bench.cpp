// Archive updates of the zipper beside Info-ZIP's zip and Python's zipfile, on the same data: a
// stored archive of 200 entries of 1 MiB each in which one entry is replaced, 100 files of a
// folder are added, or one entry is deleted. Every run starts from a fresh copy of the archive.
// zip and Python run as programs, so their times include starting the program (a few ms for zip,
// some 20 ms for Python). The zipper puts its new archive on the disk before it replaces the old
// one; so the yardstick "zip + fsync" runs zip and then flushes the new archive and its folder.
// Prints the time ratios after the runs, and whether the update of one entry takes no longer than
// zip + fsync.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/config/registry.h"
#include "foundation/storage/zipper.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 200;
constexpr size_t kEntrySize = size_t(1) << 20;
constexpr int kAddedFiles = 100;
constexpr size_t kAddedSize = 64 << 10;

// Bytes that deflate about halfway, so no tool gains by compressing (all store anyway).
std::string Data(size_t n, unsigned seed) {
  std::string out(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(i % 2 ? (x >> 16) : 'a' + (i % 13));
  }
  return out;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string EntryName(int i) {
  char name[16];
  std::snprintf(name, sizeof(name), "e%03d.bin", i);
  return name;
}

std::u16string W(const fs::path& path) { return win::ToUtf16(path.string()); }

// Flushes a file (or folder) to the disk.
void Sync(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    std::fprintf(stderr, "cannot flush %s\n", path.c_str());
    std::abort();
  }
  close(fd);
}

// The data, made once: the entries, the base archive (written by zip -0), the new version of one
// entry and the folder to add.
struct Setup {
  fs::path root, base, work, update, added;

  Setup() {
    std::string pattern = (fs::temp_directory_path() / "korzipbenchXXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    for (const char* sub : {"registry", "data", "worktmp", "entries", "update", "folder/added"})
      fs::create_directories(root / sub);
    setenv("KOR_REGISTRY_DIR", (root / "registry").c_str(), 1);
    setenv("KOR_DATA_DIR", (root / "data").c_str(), 1);
    setenv("KOR_WORK_DIR", (root / "worktmp").c_str(), 1);
    CKorRegistry().Write(u"WrkArea", W(root / "worktmp").c_str());

    for (int i = 0; i < kEntries; ++i) Write(root / "entries" / EntryName(i), Data(kEntrySize, i));
    base = root / "base.zip";
    work = root / "work.zip";
    std::vector<std::u16string> zip{u"/usr/bin/zip", u"-0", u"-q", u"-X", W(base)};
    for (int i = 0; i < kEntries; ++i) zip.push_back(win::ToUtf16(EntryName(i)));
    Run(zip, root / "entries");
    update = root / "update" / EntryName(kEntries / 2);
    Write(update, Data(kEntrySize, 9999));
    // Newer than the entry it replaces, so zip -u takes it.
    struct timeval later[2] = {{time(nullptr) + 86400, 0}, {time(nullptr) + 86400, 0}};
    utimes(update.c_str(), later);
    added = root / "folder" / "added";
    for (int i = 0; i < kAddedFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "f%03d.bin", i);
      Write(added / name, Data(kAddedSize, 5000 + i));
    }
    // The data made here goes to the disk now, not while a timed run flushes its own archive.
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file()) Sync(entry.path());
  }
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  static void Run(const std::vector<std::u16string>& argv, const fs::path& cwd) {
    win::LaunchOptions options;
    options.workingDirectory = W(cwd);
    win::LaunchResult r = win::LaunchProgram(argv, options);
    if (r.status != win::LaunchStatus::Exited || r.exitCode != 0) {
      std::fprintf(stderr, "%s failed\n", win::ToUtf8(argv[0]).c_str());
      std::abort();
    }
  }

  // A fresh copy of the base archive, on the disk like an archive that has been there a while.
  void Fresh() const {
    fs::copy_file(base, work, fs::copy_options::overwrite_existing);
    Sync(work);
  }
};

// Made on first use; main removes it (and its 600 MB of files) before the program ends.
std::unique_ptr<Setup>& TheSetup() {
  static std::unique_ptr<Setup> setup;
  return setup;
}

Setup& Bench() {
  if (!TheSetup()) TheSetup() = std::make_unique<Setup>();
  return *TheSetup();
}

const char16_t* const kPythonUpdate = uR"(
import shutil, sys, zipfile, os
archive, drop, source, name = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
with zipfile.ZipFile(archive) as old, zipfile.ZipFile(archive + ".new", "w") as new:
    for info in old.infolist():
        if info.filename != drop:
            new.writestr(info, old.read(info))
    if source:
        new.write(source, name, zipfile.ZIP_STORED)
os.replace(archive + ".new", archive)
)";

const char16_t* const kPythonAdd = uR"(
import os, sys, zipfile
archive, folder, prefix = sys.argv[1], sys.argv[2], sys.argv[3]
with zipfile.ZipFile(archive, "a") as z:
    for name in sorted(os.listdir(folder)):
        z.write(os.path.join(folder, name), prefix + "/" + name, zipfile.ZIP_STORED)
)";

const char16_t* const kZip = u"/usr/bin/zip";
const char16_t* const kPython3 = u"/usr/bin/python3";

enum Tool { kZipper = 0, kInfoZip = 1, kInfoZipSynced = 2, kPython = 3 };
enum Job { kUpdate = 0, kAddFolder = 1, kDelete = 2 };
const char* const kToolNames[] = {"zipper", "zip", "zip + fsync", "python"};
const char* const kJobNames[] = {"update one entry", "add folder", "delete one entry"};

void RunJob(Tool tool, Job job) {
  Setup& d = Bench();
  const std::u16string updateName = win::ToUtf16(EntryName(kEntries / 2));
  const std::u16string deleteName = win::ToUtf16(EntryName(kEntries / 4));
  CKorZiper zipper;
  bool ok = true;
  switch (tool) {
    case kZipper:
      if (job == kUpdate) ok = zipper.ZipFile2File(W(d.update), updateName, W(d.work), 0, false);
      if (job == kAddFolder) ok = zipper.ZipFolder(W(d.added), u"added", W(d.work), 0, false, false);
      if (job == kDelete) ok = zipper.ZipDeleteFiles({deleteName}, W(d.work));
      break;
    case kInfoZip:
    case kInfoZipSynced:
      if (job == kUpdate) Setup::Run({kZip, u"-0", u"-q", u"-u", W(d.work), updateName}, d.update.parent_path());
      if (job == kAddFolder)
        Setup::Run({kZip, u"-0", u"-q", u"-r", u"-D", W(d.work), u"added"}, d.added.parent_path());
      if (job == kDelete) Setup::Run({kZip, u"-q", u"-d", W(d.work), deleteName}, d.root);
      if (tool == kInfoZipSynced) {
        Sync(d.work);
        Sync(d.work.parent_path());
      }
      break;
    case kPython:
      if (job == kUpdate)
        Setup::Run({kPython3, u"-c", kPythonUpdate, W(d.work), updateName, W(d.update), updateName}, d.root);
      if (job == kAddFolder) Setup::Run({kPython3, u"-c", kPythonAdd, W(d.work), W(d.added), u"added"}, d.root);
      if (job == kDelete) Setup::Run({kPython3, u"-c", kPythonUpdate, W(d.work), deleteName, u"", u""}, d.root);
      break;
  }
  if (!ok) {
    std::fprintf(stderr, "zipper failed\n");
    std::abort();
  }
}

void BM_Archive(benchmark::State& state) {
  const auto tool = static_cast<Tool>(state.range(0));
  const auto job = static_cast<Job>(state.range(1));
  state.SetLabel(std::string(kToolNames[tool]) + ": " + kJobNames[job]);
  for (auto _ : state) {
    state.PauseTiming();
    Bench().Fresh();
    state.ResumeTiming();
    RunJob(tool, job);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntries * static_cast<int64_t>(kEntrySize));
}

BENCHMARK(BM_Archive)
    ->ArgsProduct({{kZipper, kInfoZip, kInfoZipSynced, kPython}, {kUpdate, kAddFolder, kDelete}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// Keeps the console output and collects the real time of every run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      int tool = -1, job = -1;
      if (std::sscanf(run.benchmark_name().c_str(), "BM_Archive/%d/%d", &tool, &job) == 2)
        times[{job, tool}] = run.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    std::printf("\n%-18s %9s %9s %12s %9s %17s %11s %14s\n", "job (ms)", "zipper", "zip", "zip + fsync", "python",
                "zipper/zip+fsync", "zipper/zip", "zipper/python");
    for (int job = 0; job < 3; ++job) {
      auto at = [&](int tool) {
        auto it = times.find({job, tool});
        return it == times.end() ? 0.0 : it->second;
      };
      auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
      const double ours = at(kZipper), zip = at(kInfoZip), synced = at(kInfoZipSynced), python = at(kPython);
      std::printf("%-18s %9.1f %9.1f %12.1f %9.1f %17.2f %11.2f %14.2f\n", kJobNames[job], ours, zip, synced, python,
                  ratio(ours, synced), ratio(ours, zip), ratio(ours, python));
    }
    const double ours = times.count({kUpdate, kZipper}) ? times.at({kUpdate, kZipper}) : 0.0;
    const double synced = times.count({kUpdate, kInfoZipSynced}) ? times.at({kUpdate, kInfoZipSynced}) : 0.0;
    if (ours > 0 && synced > 0)
      std::printf("\nGoal: updating one entry takes no longer than zip -u plus one fsync of the new archive and its "
                  "folder: %s (%.2fx)\n",
                  ours <= synced ? "met" : "NOT met", ours / synced);
  }

 private:
  std::map<std::pair<int, int>, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Bench();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  TheSetup().reset();
  return 0;
}
