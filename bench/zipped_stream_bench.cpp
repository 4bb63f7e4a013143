// Zipped page streams on 256 MiB of mixed data (float mesh coordinates, zeros and random bytes in
// runs of 40 KiB) in 64 KiB pages, with "ConcurrentZip" on and off, beside zlib's one-shot
// compress2 / uncompress and pigz -p 2, all at deflate level 6.
//
//   write: the stream is written and its stored form read out through the serializer into memory;
//          compress2 into a buffer of compressBound bytes; pigz from a file into a file.
//   read:  the stored form is loaded and the stream read out in 1 MiB pieces; uncompress into a
//          buffer of the plain size; pigz -d from the file into /dev/null.
//
// Every case runs in a process of its own (forked, or pigz itself), so "ConcurrentZip" is read
// afresh and peak memory is that case's alone: for our cases and zlib, the most memory held
// beyond the input data; for pigz, its peak resident size. MB/s counts plain bytes (10^6). After
// the runs the throughput ratios against zlib are printed.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/streams/zipped_page_stream.h"
#include "foundation/tests/mixed_data.h"
#include "platform/win/process.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr size_t kSize = size_t(256) << 20;
constexpr UINT kPiece = 1 << 20;
constexpr int kLevel = 6;

using Clock = std::chrono::steady_clock;

// The run's own folder (settings, log and pigz's files), made by main.
fs::path gRoot;

struct Data {
  std::vector<unsigned char> plain;
  fs::path root;
  fs::path plainFile;
  Data() : root(gRoot), plainFile(gRoot / "plain.bin") {
    plain.resize(kSize);
    mixeddata::Fill(0, plain.data(), kSize);
    std::ofstream(plainFile, std::ios::binary).write(reinterpret_cast<const char*>(plain.data()), kSize);
  }
};

Data& TheData() {
  static Data data;
  return data;
}

// Peak memory of the calling process: restarted at Start, read (MiB above the start) by Peak.
class PeakMemory {
 public:
  void Start() {
    malloc_trim(0);  // memory freed before the start must not be counted as reused
    std::ofstream("/proc/self/clear_refs") << "5";
    m_start = Status("VmRSS:");
  }
  double Peak() const { return (Status("VmHWM:") - m_start) / 1024.0; }

 private:
  static long Status(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return 0;
  }
  long m_start = 0;
};

struct Phase {
  double seconds = 0;
  double peakMiB = 0;
  double storedBytes = 0;
  bool ok = false;
};
struct Outcome {
  Phase write, read;
};

// Runs body in a forked child and returns what it reports.
template <class F>
Outcome InChild(F body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Outcome outcome = body();
    const ssize_t ignored = write(fds[1], &outcome, sizeof(outcome));
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  Outcome outcome;
  if (pid < 0 || read(fds[0], &outcome, sizeof(outcome)) != static_cast<ssize_t>(sizeof(outcome))) outcome = {};
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return outcome;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

Outcome ZippedStream(bool concurrent) {
  win::SetCommandLineForTest(concurrent ? u"zipped_stream_bench" : u"zipped_stream_bench -ConcurrentZip 0");
  const std::vector<unsigned char>& plain = TheData().plain;
  Outcome outcome;
  PeakMemory peak;
  std::vector<BYTE> stored;
  {
    peak.Start();
    const auto start = Clock::now();
    CDataMemZippedStream stream(0x10000);
    for (size_t at = 0; at < kSize; at += kPiece) stream.Write(plain.data() + at, kPiece);
    CDataStream* serializer = stream.GetSerializer(true);
    stored.resize(serializer->GetLength());
    size_t done = 0;
    while (UINT got = serializer->Read(stored.data() + done, static_cast<UINT>(std::min<size_t>(kPiece, stored.size() - done))))
      done += got;
    stream.FreeSerializer(serializer);
    outcome.write = {Seconds(start), peak.Peak(), static_cast<double>(stored.size()), done == stored.size()};
  }
  {
    peak.Start();
    std::vector<BYTE> piece(kPiece);
    bool same = true;
    double seconds = 0;
    auto start = Clock::now();
    CDataMemZippedStream stream;
    CDataMemStream source(reinterpret_cast<char*>(stored.data()), static_cast<int>(stored.size()));
    stream.Serialize(&source, false);
    for (size_t at = 0; at < kSize; at += kPiece) {
      same = stream.Read(piece.data(), kPiece) == kPiece && same;
      seconds += Seconds(start);
      same = same && std::memcmp(piece.data(), plain.data() + at, kPiece) == 0;  // not timed
      start = Clock::now();
    }
    outcome.read = {seconds, peak.Peak(), static_cast<double>(stored.size()), same};
  }
  return outcome;
}

Outcome Zlib() {
  const std::vector<unsigned char>& plain = TheData().plain;
  Outcome outcome;
  PeakMemory peak;
  peak.Start();
  auto start = Clock::now();
  uLongf packedSize = compressBound(kSize);
  std::vector<unsigned char> packed(packedSize);
  const bool packedOk = compress2(packed.data(), &packedSize, plain.data(), kSize, kLevel) == Z_OK;
  outcome.write = {Seconds(start), peak.Peak(), static_cast<double>(packedSize), packedOk};
  peak.Start();
  start = Clock::now();
  uLongf plainSize = kSize;
  std::vector<unsigned char> back(kSize);
  const bool backOk = uncompress(back.data(), &plainSize, packed.data(), packedSize) == Z_OK;
  const double seconds = Seconds(start);
  outcome.read = {seconds, peak.Peak(), static_cast<double>(packedSize),
                  backOk && plainSize == kSize && std::memcmp(back.data(), plain.data(), kSize) == 0};
  return outcome;
}

// Runs a program with stdout to a file, returns its wall time and peak resident size (MiB).
Phase RunTimed(const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Phase phase;
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return phase;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return phase;
  phase.seconds = Seconds(start);
  phase.peakMiB = usage.ru_maxrss / 1024.0;
  phase.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return phase;
}

Outcome Pigz() {
  const Data& data = TheData();
  const std::string packed = (data.root / "plain.bin.gz").string();
  Outcome outcome;
  outcome.write = RunTimed({"pigz", "-p", "2", "-6", "-c", data.plainFile.string()}, packed);
  outcome.write.storedBytes = static_cast<double>(fs::exists(packed) ? fs::file_size(packed) : 0);
  outcome.read = RunTimed({"pigz", "-d", "-p", "2", "-c", packed}, "/dev/null");
  outcome.read.storedBytes = outcome.write.storedBytes;
  return outcome;
}

enum Tool : int { kStreamOn, kStreamOff, kZlib, kPigz };
const char* const kToolNames[] = {"stream_concurrent", "stream_serial", "zlib_one_shot", "pigz_p2"};

std::map<int, Outcome>& Outcomes() {
  static std::map<int, Outcome> outcomes;
  return outcomes;
}

// One measured run per tool, shared by its write and read rows.
const Outcome& Measure(Tool tool) {
  auto found = Outcomes().find(tool);
  if (found != Outcomes().end()) return found->second;
  TheData();
  Outcome outcome;
  switch (tool) {
    case kStreamOn:
      outcome = InChild([] { return ZippedStream(true); });
      break;
    case kStreamOff:
      outcome = InChild([] { return ZippedStream(false); });
      break;
    case kZlib:
      outcome = InChild(Zlib);
      break;
    case kPigz:
      outcome = Pigz();
      break;
  }
  return Outcomes()[tool] = outcome;
}

void BM_Deflate(benchmark::State& state) {
  const auto tool = static_cast<Tool>(state.range(0));
  const bool write = state.range(1) == 0;
  state.SetLabel(std::string(kToolNames[tool]) + (write ? " write" : " read"));
  Phase phase;
  for (auto _ : state) {
    phase = write ? Measure(tool).write : Measure(tool).read;
    state.SetIterationTime(phase.seconds);
  }
  if (!phase.ok || phase.seconds <= 0) {
    state.SkipWithError("the run failed (is pigz installed?)");
    return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(kSize));
  state.counters["MB/s"] = kSize / phase.seconds / 1e6;
  state.counters["ratio"] = phase.storedBytes / kSize;
  state.counters["peak_MiB"] = phase.peakMiB;
}

BENCHMARK(BM_Deflate)
    ->ArgsProduct({{kStreamOn, kStreamOff, kZlib, kPigz}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void PrintRatios() {
  const auto& all = Outcomes();
  auto zlib = all.find(kZlib);
  if (zlib == all.end() || !zlib->second.write.ok) return;
  std::printf("\nthroughput against zlib one-shot (level %d)   write    read\n", kLevel);
  for (const auto& [tool, outcome] : all) {
    if (!outcome.write.ok || !outcome.read.ok) continue;
    std::printf("%-44s %5.2fx  %5.2fx\n", kToolNames[tool], zlib->second.write.seconds / outcome.write.seconds,
                zlib->second.read.seconds / outcome.read.seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Settings of this run only: no registry or log of the user's.
  std::string pattern = (fs::temp_directory_path() / "korzipstreambenchXXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  gRoot = pattern;
  setenv("KOR_REGISTRY_DIR", (gRoot / "registry").c_str(), 1);
  setenv("KOR_DATA_DIR", (gRoot / "data").c_str(), 1);
  setenv("KOR_TEMP_DIR", (gRoot / "temp").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  std::error_code ignored;
  fs::remove_all(gRoot, ignored);
  return 0;
}
