#include "platform/com/storage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win/dirs.h"
#include "platform/win/text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr DWORD kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_DENY_WRITE;
constexpr DWORD kStreamRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Releases a COM pointer at the end of a scope.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  ~Ref() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
  operator T*() const { return p; }
};

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t x = seed * 2654435761u + 7;
  for (auto& b : out) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

uint32_t Crc32(const std::vector<uint8_t>& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

struct Finished {
  int status = -1;
  std::string out;
};

// Runs a program from an argument vector and collects its standard output.
Finished RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (const auto& e : extraEnv) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int pipeFds[2];
  Finished run;
  if (pipe(pipeFds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc == 0) {
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) run.out.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(pipeFds[0]);
  return run;
}

class Storage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = win::ToUtf8(win::TempDir()) + "/stgtestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::u16string Path(const char* name) const { return win::ToUtf16(dir_ + "/" + name); }

  static void PutStream(IStorage* stg, const char16_t* name, const std::vector<uint8_t>& bytes) {
    Ref<IStream> s;
    ASSERT_EQ(stg->CreateStream(name, kWrite | STGM_CREATE, 0, 0, &s), S_OK);
    ULONG written = 0;
    ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    EXPECT_EQ(written, bytes.size());
  }

  static std::vector<uint8_t> GetStream(IStorage* stg, const char16_t* name) {
    Ref<IStream> s;
    EXPECT_EQ(stg->OpenStream(name, nullptr, kStreamRead, 0, &s), S_OK);
    if (!s) return {};
    STATSTG st;
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    std::vector<uint8_t> bytes(st.cbSize.QuadPart);
    ULONG got = 0;
    EXPECT_EQ(s->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got), S_OK);
    EXPECT_EQ(got, bytes.size());
    return bytes;
  }

  static std::vector<std::string> Names(IStorage* stg) {
    std::vector<std::string> out;
    Ref<IEnumSTATSTG> e;
    EXPECT_EQ(stg->EnumElements(0, nullptr, 0, &e), S_OK);
    STATSTG st;
    while (e && e->Next(1, &st, nullptr) == S_OK) {
      out.push_back(win::ToUtf8(st.pwcsName) + (st.type == STGTY_STORAGE ? "/" : ":" + std::to_string(st.cbSize.QuadPart)));
      CoTaskMemFree(st.pwcsName);
    }
    return out;
  }

  std::vector<uint8_t> FileBytes(const char* name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void SetFileBytes(const char* name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Opens the file from a second process (this test binary) and returns the result it got.
  HRESULT OpenFromChild(const std::u16string& path, DWORD mode) {
    char env[64];
    std::snprintf(env, sizeof env, "KOR_STORAGE_CHILD_MODE=%u", mode);
    Finished run = RunProgram({KOR_TEST_BINARY, "--gtest_filter=StorageChild.OpenFromEnvironment"},
                         {env, "KOR_STORAGE_CHILD_PATH=" + win::ToUtf8(path)});
    size_t at = run.out.find("hr=");
    EXPECT_NE(at, std::string::npos) << run.out;
    return at == std::string::npos ? E_FAIL : static_cast<HRESULT>(std::stoul(run.out.substr(at + 3), nullptr, 16));
  }

  std::string dir_;
};

// The child side of OpenFromChild.
TEST(StorageChild, OpenFromEnvironment) {
  const char* path = std::getenv("KOR_STORAGE_CHILD_PATH");
  const char* mode = std::getenv("KOR_STORAGE_CHILD_MODE");
  if (!path || !mode) GTEST_SKIP() << "runs as the second process of a storage test";
  IStorage* stg = nullptr;
  HRESULT hr = StgOpenStorage(win::ToUtf16(path).c_str(), nullptr, static_cast<DWORD>(std::atoi(mode)), nullptr, 0, &stg);
  std::printf("hr=%08X\n", static_cast<unsigned>(hr));
  std::fflush(stdout);
  if (stg) stg->Release();
}

TEST_F(Storage, WrittenFileReadsBackInOlefile) {
  const CLSID rootClass = win::GuidFromString(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}").value();
  const std::vector<uint8_t> small = Pattern(100, 1), medium = Pattern(5000, 2), large = Pattern(9 * 1024 * 1024 + 3, 3),
                             inner = Pattern(4095, 4), leaf = Pattern(1, 5);
  const std::u16string path = Path("doc.cfb");
  {
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE, 0, &root), S_OK);
    ASSERT_EQ(root->SetClass(rootClass), S_OK);
    PutStream(root, u"small", small);
    PutStream(root, u"medium", medium);
    PutStream(root, u"large", large);
    Ref<IStorage> sub, deeper;
    ASSERT_EQ(root->CreateStorage(u"Sub", kWrite, 0, 0, &sub), S_OK);
    PutStream(sub, u"inner", inner);
    ASSERT_EQ(sub->CreateStorage(u"Deeper", kWrite, 0, 0, &deeper), S_OK);
    PutStream(deeper, u"leaf", leaf);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  }

  auto line = [](const char* name, const std::vector<uint8_t>& bytes) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "S\t%s\t%zu\t%08x", name, bytes.size(), Crc32(bytes));
    return std::string(buf);
  };
  std::vector<std::string> want = {"D\t\t6B29FC40-CA47-1067-B31D-00DD010662DA",
                                   "D\tSub\t",
                                   "D\tSub/Deeper\t",
                                   line("small", small),
                                   line("medium", medium),
                                   line("large", large),
                                   line("Sub/inner", inner),
                                   line("Sub/Deeper/leaf", leaf)};
  std::sort(want.begin(), want.end());
  std::string script = std::string(KOR_TEST_SOURCE_DIR) + "/olefile_list.py";
  Finished run = RunProgram({"/usr/bin/python3", script, win::ToUtf8(path)});
  ASSERT_EQ(run.status, 0) << run.out;
  std::string expected;
  for (const auto& l : want) expected += l + "\n";
  EXPECT_EQ(run.out, expected);

  // And it reads back through our own storage the same way.
  Ref<IStorage> root;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &root), S_OK);
  EXPECT_TRUE(GetStream(root, u"LARGE") == large);  // element names ignore case
  Ref<IStorage> sub;
  ASSERT_EQ(root->OpenStorage(u"Sub", nullptr, kStreamRead, nullptr, 0, &sub), S_OK);
  EXPECT_TRUE(GetStream(sub, u"inner") == inner);
  STATSTG st;
  ASSERT_EQ(root->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.pwcsName, path);
  EXPECT_EQ(st.clsid, rootClass);
  EXPECT_EQ(st.type, STGTY_STORAGE);
  CoTaskMemFree(st.pwcsName);
}

TEST_F(Storage, ConflictingOpensAreRefused) {
  const std::u16string path = Path("locked.cfb");
  {
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE, 0, &root), S_OK);
    PutStream(root, u"s", Pattern(10, 1));
  }
  {
    Ref<IStorage> reader, reader2, writer;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &reader), S_OK);
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &reader2), S_OK);
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kWrite, nullptr, 0, &writer), STG_E_SHAREVIOLATION);
    EXPECT_EQ(writer.p, nullptr);
    EXPECT_EQ(OpenFromChild(path, kWrite), STG_E_SHAREVIOLATION);
    EXPECT_EQ(OpenFromChild(path, kRead), S_OK);
  }
  {
    // A writer keeps the file to itself, also after a commit has put a new file in place.
    Ref<IStorage> writer, other;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kWrite, nullptr, 0, &writer), S_OK);
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &other), STG_E_SHAREVIOLATION);
    PutStream(writer, u"t", Pattern(20, 2));
    ASSERT_EQ(writer->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kWrite, nullptr, 0, &other), STG_E_SHAREVIOLATION);
    EXPECT_EQ(OpenFromChild(path, kRead), STG_E_SHAREVIOLATION);
  }
  EXPECT_EQ(OpenFromChild(path, kWrite), S_OK);
}

TEST_F(Storage, DestroyCommitAndRevert) {
  const std::u16string path = Path("edit.cfb");
  {
    Ref<IStorage> root, sub;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE, 0, &root), S_OK);
    PutStream(root, u"a", Pattern(10, 1));
    PutStream(root, u"b", Pattern(5000, 2));
    ASSERT_EQ(root->CreateStorage(u"S", kWrite, 0, 0, &sub), S_OK);
    PutStream(sub, u"x", Pattern(3, 3));
  }
  {
    // Direct mode: DestroyElement, then Commit writes the file.
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kWrite, nullptr, 0, &root), S_OK);
    EXPECT_EQ(root->DestroyElement(u"a"), S_OK);
    EXPECT_EQ(root->DestroyElement(u"S"), S_OK);
    EXPECT_EQ(root->DestroyElement(u"missing"), STG_E_FILENOTFOUND);
    ASSERT_EQ(root->Commit(STGC_CONSOLIDATE), S_OK);
    Ref<IStorage> reader;
    EXPECT_EQ(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &reader), STG_E_SHAREVIOLATION);
  }
  {
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &root), S_OK);
    EXPECT_EQ(Names(root), std::vector<std::string>{"b:5000"});
  }
  {
    // Transacted mode: Revert brings back the last commit, and releasing without a commit
    // leaves the file as it was.
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kWrite | STGM_TRANSACTED, nullptr, 0, &root), S_OK);
    Ref<IStream> open;
    ASSERT_EQ(root->OpenStream(u"b", nullptr, kStreamRead, 0, &open), S_OK);
    EXPECT_EQ(root->DestroyElement(u"b"), S_OK);
    STATSTG st;
    EXPECT_EQ(open->Stat(&st, STATFLAG_NONAME), STG_E_REVERTED);  // its element is gone
    EXPECT_EQ(Names(root), std::vector<std::string>{});
    EXPECT_EQ(root->Revert(), S_OK);
    EXPECT_EQ(Names(root), std::vector<std::string>{"b:5000"});
    PutStream(root, u"c", Pattern(7, 4));
    {
      // A transacted sub-storage publishes to its parent only on its own commit.
      Ref<IStorage> sub;
      ASSERT_EQ(root->CreateStorage(u"T", kWrite | STGM_TRANSACTED, 0, 0, &sub), S_OK);
      PutStream(sub, u"dropped", Pattern(1, 5));
      ASSERT_EQ(sub->Revert(), S_OK);
      PutStream(sub, u"kept", Pattern(2, 6));
      ASSERT_EQ(sub->Commit(STGC_DEFAULT), S_OK);
      PutStream(sub, u"uncommitted", Pattern(3, 7));
    }
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    PutStream(root, u"never", Pattern(8, 5));
  }
  Ref<IStorage> root, sub;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &root), S_OK);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"b:5000", "c:7", "T/"}));
  ASSERT_EQ(root->OpenStorage(u"T", nullptr, kStreamRead, nullptr, 0, &sub), S_OK);
  EXPECT_EQ(Names(sub), std::vector<std::string>{"kept:2"});
}

TEST_F(Storage, DirectModeSavesOnReleaseAndAFailedSaveKeepsTheOldFile) {
  const std::u16string path = Path("direct.cfb");
  {
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE, 0, &root), S_OK);
    PutStream(root, u"s", Pattern(100, 1));
  }
  const std::vector<uint8_t> before = FileBytes("direct.cfb");
  {
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kWrite, nullptr, 0, &root), S_OK);
    EXPECT_TRUE(GetStream(root, u"s") == Pattern(100, 1));
    PutStream(root, u"big", Pattern(200000, 2));
    // The new file cannot be written past the file size limit.
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    HRESULT hr = root->Commit(STGC_DEFAULT);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(hr, STG_E_WRITEFAULT);
    EXPECT_TRUE(FileBytes("direct.cfb") == before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";
  }
  // Released without a commit: direct mode saves what was changed.
  Ref<IStorage> root;
  ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &root), S_OK);
  EXPECT_TRUE(GetStream(root, u"big") == Pattern(200000, 2));
}

TEST_F(Storage, DamagedFilesGiveAnError) {
  const std::u16string path = Path("good.cfb");
  {
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE, 0, &root), S_OK);
    PutStream(root, u"big", Pattern(6000, 1));
    PutStream(root, u"small", Pattern(60, 2));
  }
  const std::vector<uint8_t> good = FileBytes("good.cfb");
  auto get32 = [](const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
  };
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  const size_t dir = (get32(good, 48) + 1) * 512u;      // directory; entry 0 is the root
  const size_t fat = (get32(good, 76) + 1) * 512u;      // first FAT sector
  const uint32_t top = get32(good, dir + 76);          // the root's first child
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> mutate;
    HRESULT want;
  } cases[] = {
      {"cut header", [](auto& b) { b.resize(300); }, STG_E_INVALIDHEADER},
      {"truncated", [](auto& b) { b.erase(b.end() - 700, b.end()); }, STG_E_DOCFILECORRUPT},
      {"FAT loop", [&](auto& b) { put32(b, fat + 4 * get32(b, 48), get32(b, 48)); }, STG_E_DOCFILECORRUPT},
      {"directory index out of range", [&](auto& b) { put32(b, dir + 76, 100000); }, STG_E_DOCFILECORRUPT},
      {"stream size past the end", [&](auto& b) { put32(b, dir + 128 * top + 120, 0x7FFFFFF0); }, STG_E_DOCFILECORRUPT},
      {"not a compound file", [](auto& b) { b.assign(2000, 'x'); }, STG_E_FILEALREADYEXISTS},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    c.mutate(bad);
    SetFileBytes("bad.cfb", bad);
    Ref<IStorage> root;
    EXPECT_EQ(StgOpenStorage(Path("bad.cfb").c_str(), nullptr, kRead, nullptr, 0, &root), c.want) << c.what;
    EXPECT_EQ(root.p, nullptr);
  }
  EXPECT_EQ(StgIsStorageFile(path.c_str()), S_OK);
  EXPECT_EQ(StgIsStorageFile(Path("bad.cfb").c_str()), S_FALSE);
  EXPECT_EQ(StgIsStorageFile(Path("missing.cfb").c_str()), STG_E_FILENOTFOUND);
  Ref<IStorage> none;
  EXPECT_EQ(StgOpenStorage(Path("missing.cfb").c_str(), nullptr, kRead, nullptr, 0, &none), STG_E_FILENOTFOUND);
}

TEST_F(Storage, NamesModesAndAccess) {
  const std::u16string path = Path("names.cfb");
  Ref<IStorage> root;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE, 0, &root), S_OK);
  for (const std::u16string& bad :
       std::vector<std::u16string>{std::u16string(32, u'n'), u"a/b", u"a\\b", u"a:b", u"a!b", u""}) {
    Ref<IStream> s;
    EXPECT_EQ(root->CreateStream(bad.c_str(), kWrite, 0, 0, &s), STG_E_INVALIDNAME) << win::ToUtf8(bad);
  }
  PutStream(root, std::u16string(31, u'n').c_str(), Pattern(5, 1));
  PutStream(root, u"s", Pattern(5, 2));

  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT want;
  } cases[] = {
      {"create over an existing stream", [&] { Ref<IStream> s; return root->CreateStream(u"S", kWrite, 0, 0, &s); },
       STG_E_FILEALREADYEXISTS},
      {"open a missing stream", [&] { Ref<IStream> s; return root->OpenStream(u"t", nullptr, kWrite, 0, &s); },
       STG_E_FILENOTFOUND},
      {"open a stream as a storage",
       [&] { Ref<IStorage> s; return root->OpenStorage(u"s", nullptr, kWrite, nullptr, 0, &s); }, STG_E_FILENOTFOUND},
      {"open a stream without exclusive sharing",
       [&] { Ref<IStream> s; return root->OpenStream(u"s", nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, 0, &s); },
       STG_E_INVALIDFLAG},
      {"open a stream twice",
       [&] {
         Ref<IStream> a, b;
         root->OpenStream(u"s", nullptr, kWrite, 0, &a);
         return root->OpenStream(u"s", nullptr, kWrite, 0, &b);
       },
       STG_E_ACCESSDENIED},
      {"write to a read-only stream",
       [&] {
         Ref<IStream> s;
         root->OpenStream(u"s", nullptr, kStreamRead, 0, &s);
         return s->Write("x", 1, nullptr);
       },
       STG_E_ACCESSDENIED},
      {"rename onto an existing name", [&] { return root->RenameElement(u"s", std::u16string(31, u'N').c_str()); },
       STG_E_FILEALREADYEXISTS},
      {"rename a missing element", [&] { return root->RenameElement(u"t", u"u"); }, STG_E_FILENOTFOUND},
      {"writer without exclusive sharing",
       [&] {
         Ref<IStorage> s;
         return StgOpenStorage(Path("other.cfb").c_str(), nullptr, STGM_READWRITE | STGM_SHARE_DENY_WRITE, nullptr, 0, &s);
       },
       STG_E_INVALIDFLAG},
      {"open a folder",
       [&] {
         Ref<IStorage> s;
         return StgOpenStorage(win::ToUtf16(dir_).c_str(), nullptr, kRead, nullptr, 0, &s);
       },
       STG_E_ACCESSDENIED},
      {"create where a file exists",
       [&] { Ref<IStorage> s; return StgCreateDocfile(path.c_str(), kWrite, 0, &s); }, STG_E_FILEALREADYEXISTS},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.want) << c.what;

  EXPECT_EQ(root->RenameElement(u"s", u"renamed"), S_OK);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"renamed:5", std::string(31, 'n') + ":5"}));
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);

  // Nothing changes through a read-only storage.
  Ref<IStorage> copy;
  ASSERT_EQ(StgCreateStorageEx(Path("ro.cfb").c_str(), kWrite, STGFMT_DOCFILE, 0, nullptr, nullptr, IID_IStorage,
                               reinterpret_cast<void**>(&copy)),
            S_OK);
  copy->Release();
  copy.p = nullptr;
  EXPECT_EQ(StgOpenStorageEx(Path("ro.cfb").c_str(), kRead, STGFMT_FILE, 0, nullptr, nullptr, IID_IStorage,
                             reinterpret_cast<void**>(&copy)),
            STG_E_INVALIDPARAMETER);
  ASSERT_EQ(StgOpenStorageEx(Path("ro.cfb").c_str(), kRead, STGFMT_ANY, 0, nullptr, nullptr, IID_IStorage,
                             reinterpret_cast<void**>(&copy)),
            S_OK);
  Ref<IStream> s;
  EXPECT_EQ(copy->CreateStream(u"x", kWrite, 0, 0, &s), STG_E_ACCESSDENIED);
  EXPECT_EQ(copy->SetClass(CLSID_NULL), STG_E_ACCESSDENIED);
}

TEST_F(Storage, StreamReadWriteSeekCopyAndClone) {
  Ref<IStorage> root;
  ASSERT_EQ(StgCreateDocfile(Path("streams.cfb").c_str(), kWrite | STGM_CREATE, 0, &root), S_OK);
  Ref<IStream> s, t;
  ASSERT_EQ(root->CreateStream(u"s", kWrite, 0, 0, &s), S_OK);
  ASSERT_EQ(root->CreateStream(u"t", kWrite, 0, 0, &t), S_OK);
  ASSERT_EQ(s->Write("0123456789", 10, nullptr), S_OK);

  auto seek = [&](IStream* st, int64_t move, DWORD origin) {
    LARGE_INTEGER m;
    m.QuadPart = move;
    ULARGE_INTEGER at{};
    HRESULT hr = st->Seek(m, origin, &at);
    return SUCCEEDED(hr) ? static_cast<int64_t>(at.QuadPart) : -1;
  };
  EXPECT_EQ(seek(s, -3, STREAM_SEEK_END), 7);
  EXPECT_EQ(seek(s, -2, STREAM_SEEK_CUR), 5);
  EXPECT_EQ(seek(s, -6, STREAM_SEEK_CUR), -1);  // before the start
  EXPECT_EQ(seek(s, 0, 7), -1);                 // no such origin
  char buf[16] = {};
  ULONG got = 0;
  ASSERT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), "56789");

  // Writing past the end leaves zeros in the gap; SetSize cuts and extends.
  EXPECT_EQ(seek(s, 12, STREAM_SEEK_SET), 12);
  ASSERT_EQ(s->Write("X", 1, nullptr), S_OK);
  ULARGE_INTEGER size;
  size.QuadPart = 14;
  ASSERT_EQ(s->SetSize(size), S_OK);
  seek(s, 0, STREAM_SEEK_SET);
  ASSERT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), std::string("0123456789\0\0X\0", 14));

  // CopyTo moves both positions by what it copied.
  seek(s, 2, STREAM_SEEK_SET);
  ULARGE_INTEGER cb, read, written;
  cb.QuadPart = 4;
  ASSERT_EQ(s->CopyTo(t, cb, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 4u);
  EXPECT_EQ(written.QuadPart, 4u);
  EXPECT_EQ(seek(s, 0, STREAM_SEEK_CUR), 6);
  seek(t, 0, STREAM_SEEK_SET);
  ASSERT_EQ(t->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), "2345");

  // A clone shares the bytes, not the position.
  Ref<IStream> c;
  ASSERT_EQ(s->Clone(&c), S_OK);
  EXPECT_EQ(seek(c, 0, STREAM_SEEK_CUR), 6);
  ASSERT_EQ(c->Write("ab", 2, nullptr), S_OK);
  EXPECT_EQ(seek(s, 0, STREAM_SEEK_CUR), 6);
  ASSERT_EQ(s->Read(buf, 2, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), "ab");

  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::u16string(st.pwcsName), u"s");
  EXPECT_EQ(st.type, STGTY_STREAM);
  EXPECT_EQ(st.cbSize.QuadPart, 14u);
  CoTaskMemFree(st.pwcsName);

  // The enumerator hands out elements in batches and can start over.
  Ref<IEnumSTATSTG> e, e2;
  ASSERT_EQ(root->EnumElements(0, nullptr, 0, &e), S_OK);
  STATSTG items[3];
  ULONG n = 0;
  EXPECT_EQ(e->Next(3, items, &n), S_FALSE);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(std::u16string(items[1].pwcsName), u"t");
  EXPECT_EQ(items[1].cbSize.QuadPart, 4u);
  for (ULONG i = 0; i < n; ++i) CoTaskMemFree(items[i].pwcsName);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(1), S_OK);
  ASSERT_EQ(e->Clone(&e2), S_OK);
  EXPECT_EQ(e2->Next(1, items, &n), S_OK);
  EXPECT_EQ(std::u16string(items[0].pwcsName), u"t");
  CoTaskMemFree(items[0].pwcsName);
}

TEST_F(Storage, SizesThatWouldWrapAreADamagedFileNotAnAbort) {
  std::ifstream in(std::string(KOR_TEST_SOURCE_DIR) + "/../fuzz/compound_file/root_size_wraps.cfb", std::ios::binary);
  SetFileBytes("wraps.cfb", std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
  Ref<IStorage> root;
  EXPECT_EQ(StgOpenStorage(Path("wraps.cfb").c_str(), nullptr, kRead, nullptr, 0, &root), STG_E_DOCFILECORRUPT);
}

TEST_F(Storage, TheNextOpenOrSaveRemovesWhatAKilledSaveLeft) {
  const std::u16string path = Path("doc.stg");
  {
    Ref<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), kWrite | STGM_CREATE, 0, &root), S_OK);
    PutStream(root, u"s", Pattern(100, 1));
  }
  // A killed save's file, one a save of another process holds locked, and files of the user that
  // merely look alike.
  const std::vector<uint8_t> half = Pattern(1000, 2);
  for (const char* name : {"doc.stg.~k1LLed", "doc.stg.~Busy42", "doc.stg.backup", "doc.stg.~short", "doc.stg.~"})
    SetFileBytes(name, half);
  const int busy = open((dir_ + "/doc.stg.~Busy42").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);
  auto present = [&](const char* name) { return fs::exists(dir_ + "/" + name); };
  {
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kRead, nullptr, 0, &root), S_OK);
    EXPECT_FALSE(present("doc.stg.~k1LLed"));
    EXPECT_TRUE(present("doc.stg.~Busy42"));
    EXPECT_TRUE(present("doc.stg.backup"));
    EXPECT_TRUE(present("doc.stg.~short"));
    EXPECT_TRUE(present("doc.stg.~"));
  }
  // A leftover that appears while the file is open goes with the next save.
  SetFileBytes("doc.stg.~Again1", half);
  {
    Ref<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path.c_str(), nullptr, kWrite, nullptr, 0, &root), S_OK);
    SetFileBytes("doc.stg.~Again2", half);
    PutStream(root, u"t", Pattern(10, 3));
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_FALSE(present("doc.stg.~Again1"));
    EXPECT_FALSE(present("doc.stg.~Again2"));
  }
  close(busy);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"doc.stg", "doc.stg.backup", "doc.stg.~", "doc.stg.~Busy42", "doc.stg.~short"}));
}

}  // namespace
