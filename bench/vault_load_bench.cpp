// The server layer over a vault of 10,000 small documents on local disk (KOR_BENCH_DOCS changes
// the number): 90 % parts, 10 % assemblies that use 10 parts each (every assembly uses part 0),
// every file with 36 attributes. Measured: loading every document by path in one process, finding
// each again by path, reading all attributes and five named ones of each, and the open documents
// that use part 0 while every assembly is open. Beside them, Python's zipfile reads the same
// descriptions (".exl" entries) as the floor of any reader; its time includes starting Python.
// Prints documents per second and the peak memory of the process.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/config/registry.h"
#include "platform/com/atl_ptr.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "suitelibs/vaultobjects/vaultobjects.h"
#include "vault/interfaces/kordm.h"
#include "vault/server/object_store.h"
#include "vault/server/pdm_clnt2srvr_int.h"
#include "vault/server/pdm_server.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAttributes = 36;
constexpr int kPartsPerAssembly = 10;

std::u16string W(const fs::path& path) { return win::ToUtf16(path.string()); }

int DocumentCount() {
  const char* text = std::getenv("KOR_BENCH_DOCS");
  const int count = text ? std::atoi(text) : 10000;
  return count < 20 ? 20 : count;
}

// The host's client layer: the documents it has open.
class BenchClient : public CKorPdmClnt2SrvrInt {
 public:
  bool isOpened(int rti) override { return open.count(rti) != 0; }
  void* GetCurEnvironment() override { return nullptr; }
  void SetEnvironment(void*) override {}
  std::u16string GetDefaultTitleByType(const std::u16string& kind) override { return kind; }
  std::u16string ObtainDocPlacement(const std::u16string&, std::u16string&, std::u16string&) override { return {}; }
  bool ReconnectByPath(const std::u16string&) override { return true; }
  void NotifyConcurrencyChange(const std::u16string&, bool) override {}
  std::set<int> open;
};

void Check(HRESULT hr) {
  if (FAILED(hr)) {
    std::fprintf(stderr, "description object failed: %08x\n", static_cast<unsigned>(hr));
    std::abort();
  }
}

void AddAttributes(KORDM::IAttributeSection* section,
                   const std::vector<std::pair<std::u16string, std::u16string>>& values) {
  for (const auto& [name, value] : values) {
    CComPtr<KORDM::IAttributeObj> element;
    Check(section->AddElem(CComBSTR(name.c_str()), CComBSTR(value.c_str()), KORDM::ATTR_TYPE_STRING,
                           CComBSTR(u"System"), KORDM::ACCESS_MODE_READ, &element));
  }
}

// Writes one document through the description object: its attributes and its links.
void WriteDocument(const fs::path& path, const std::u16string& type, int index, const std::vector<int>& parts) {
  CComPtr<KORDM::IKorDdl> ddl = CKorObjectStore::Create<KORDM::IKorDdl>(KORDM::CLSID_KorDdl);
  KORDM::_RESULT result = KORDM::RESULT_FAILED;
  Check(ddl->Create(CComBSTR(W(path).c_str()), &result));
  std::vector<std::pair<std::u16string, std::u16string>> values = {{u"NIMBO_DOC_TYPE", type},
                                                                   {u"CN_UNITS_OF_MEASURE", u"mm"}};
  for (int a = static_cast<int>(values.size()); a < kAttributes; ++a)
    values.emplace_back(win::Format(u"ATTR_%02d", a), win::Format(u"value %d of document %d", a, index));
  CComPtr<KORDM::IAttributeSection> attributes;
  Check(ddl->ObtainAttributeSection(&attributes));
  AddAttributes(attributes, values);
  if (!parts.empty()) {
    CComPtr<KORDM::IServerSection> servers;
    CComPtr<KORDM::ITrnTableSection> tables;
    CComPtr<KORDM::ITrnTable> root;
    Check(ddl->ObtainServerSection(&servers));
    Check(ddl->ObtainTrnTableSection(&tables));
    Check(tables->AddElem(CComBSTR(u"Root"), &root));
    CComQIPtr<KORDM::ITrnTable1> typed(root);
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::u16string name = win::Format(u"%d", static_cast<int>(i + 1));
      CComPtr<KORDM::IServer> server;
      Check(servers->AddElem(CComBSTR(name.c_str()), &server));
      CComPtr<KORDM::IAttributeSection> link;
      Check(server->ObtainAttributeSection(&link));
      AddAttributes(link, {{u"NIMBO_DOC_TYPE", u"Modeler"}});
      Check(typed->AddElemWithType(CComBSTR(name.c_str()),
                                   CComBSTR(win::Format(u"parts\\part%05d.nbr", parts[i]).c_str()), 0));
    }
  }
  Check(ddl->Save(&result));
  if (result != KORDM::RESULT_SUCCEEDED) std::abort();
}

struct Vault {
  fs::path root;
  std::vector<std::u16string> paths;  // parts first, then assemblies
  int parts = 0;
  BenchClient client;

  Vault() {
    std::string pattern = (fs::temp_directory_path() / "korvaultbenchXXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root = pattern;
    for (const char* sub : {"registry", "data", "work", "vault/parts"}) fs::create_directories(root / sub);
    setenv("KOR_REGISTRY_DIR", (root / "registry").c_str(), 1);
    setenv("KOR_DATA_DIR", (root / "data").c_str(), 1);
    setenv("KOR_WORK_DIR", (root / "work").c_str(), 1);
    win::RegistryResetCache();
    CKorRegistry().Write(u"WrkArea", W(root / "work").c_str());

    const int count = DocumentCount();
    parts = count - count / 10;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < parts; ++i) {
      const fs::path path = root / "vault" / "parts" / win::ToUtf8(win::Format(u"part%05d.nbr", i));
      WriteDocument(path, u"Modeler", i, {});
      paths.push_back(W(path));
    }
    for (int i = 0; i < count / 10; ++i) {
      std::vector<int> used = {0};
      for (int k = 1; k < kPartsPerAssembly; ++k) used.push_back(1 + (i * kPartsPerAssembly + k) % (parts - 1));
      const fs::path path = root / "vault" / win::ToUtf8(win::Format(u"asm%05d.nbr", i));
      WriteDocument(path, u"Assembly", parts + i, used);
      paths.push_back(W(path));
    }
    std::fprintf(stderr, "vault of %d documents written in %.1f s\n", count,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    CKorPdmServer::StInstance()->SetClientPointer(&client);
  }
  ~Vault() {
    CKorPdmServer::StInstance()->SetClientPointer(nullptr);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Every document loaded by path; their run-time ids.
  std::vector<int> LoadAll() {
    std::vector<int> rtis;
    rtis.reserve(paths.size());
    CKorPdmServer* server = CKorPdmServer::StInstance();
    for (const std::u16string& path : paths) rtis.push_back(server->LoadObjectByPath(path, false));
    return rtis;
  }
  void CloseAll(const std::vector<int>& rtis) {
    for (int rti : rtis) CKorPdmServer::StInstance()->DobClose(rti);
  }
};

Vault& TheVault() {
  static Vault* vault = new Vault;
  return *vault;
}

void BM_LoadEveryDocumentByPath(benchmark::State& state) {
  Vault& vault = TheVault();
  for (auto _ : state) {
    std::vector<int> rtis = vault.LoadAll();
    state.PauseTiming();
    for (int rti : rtis)
      if (!CKorPdmServer::StInstance()->IsValidRti(rti)) std::abort();
    vault.CloseAll(rtis);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vault.paths.size()));
}

void BM_FindEveryDocumentAgain(benchmark::State& state) {
  Vault& vault = TheVault();
  CKorPdmServer* server = CKorPdmServer::StInstance();
  const std::vector<int> rtis = vault.LoadAll();
  for (const int rti : rtis) vault.client.open.insert(rti);  // open: finding reads nothing again
  for (auto _ : state)
    for (size_t i = 0; i < vault.paths.size(); ++i)
      if (server->FindObjectByPath(vault.paths[i]) != rtis[i]) std::abort();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vault.paths.size()));
  vault.client.open.clear();
  vault.CloseAll(rtis);
}

void BM_RetrieveAttributes(benchmark::State& state) {
  const bool all = state.range(0) == 0;
  state.SetLabel(all ? "all attributes" : "five named ones");
  Vault& vault = TheVault();
  CKorPdmServer* server = CKorPdmServer::StInstance();
  const std::vector<int> rtis = vault.LoadAll();
  size_t read = 0;
  for (auto _ : state) {
    for (int rti : rtis) {
      CKorAttrList attributes;
      if (!all)
        attributes = {{u"NIMBO_DOC_TYPE", {}}, {u"ATTR_05", {}}, {u"ATTR_12", {}}, {u"ATTR_20", {}}, {u"ATTR_35", {}}};
      if (!server->DobAttributeRetrieve(rti, attributes, u"System")) std::abort();
      read += attributes.size();
    }
  }
  benchmark::DoNotOptimize(read);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rtis.size()));
  vault.CloseAll(rtis);
}

void BM_OpenedClientsOfASharedPart(benchmark::State& state) {
  Vault& vault = TheVault();
  CKorPdmServer* server = CKorPdmServer::StInstance();
  const std::vector<int> rtis = vault.LoadAll();
  for (size_t i = static_cast<size_t>(vault.parts); i < rtis.size(); ++i) vault.client.open.insert(rtis[i]);
  std::deque<int> clients;
  for (auto _ : state) {
    clients.clear();
    server->DobGetOpenedClients(rtis[0], clients);
  }
  if (clients.size() != rtis.size() - static_cast<size_t>(vault.parts)) std::abort();
  state.counters["assemblies"] = static_cast<double>(clients.size());
  vault.client.open.clear();
  vault.CloseAll(rtis);
}

const char16_t* const kPythonRead = uR"(
import sys, time, zipfile
paths = open(sys.argv[1], encoding="utf-8").read().split("\n")
start = time.perf_counter()
total = 0
for path in paths:
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if name.endswith(".exl"):
                total += len(z.read(name))
open(sys.argv[2], "w").write("%f %d" % (time.perf_counter() - start, total))
)";

void BM_PythonZipfileReadsTheDescriptions(benchmark::State& state) {
  Vault& vault = TheVault();
  const fs::path list = vault.root / "paths.txt", out = vault.root / "python.txt";
  {
    std::ofstream file(list);
    for (size_t i = 0; i < vault.paths.size(); ++i) file << (i ? "\n" : "") << win::ToUtf8(vault.paths[i]);
  }
  double inside = 0;
  for (auto _ : state) {
    const win::LaunchResult run =
        win::LaunchProgram({u"/usr/bin/python3", u"-c", kPythonRead, W(list), W(out)}, win::LaunchOptions{});
    if (run.status != win::LaunchStatus::Exited || run.exitCode != 0) std::abort();
    std::ifstream in(out);
    in >> inside;
  }
  state.counters["python_s"] = inside;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vault.paths.size()));
}

BENCHMARK(BM_LoadEveryDocumentByPath)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FindEveryDocumentAgain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetrieveAttributes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenedClientsOfASharedPart)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PythonZipfileReadsTheDescriptions)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheVault();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory of the process: %.1f MiB (documents per second: see items_per_second)\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
