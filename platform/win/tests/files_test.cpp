#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/files.h"
#include "platform/win/handle.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, with helpers to make and read files in it.
class FilesTest : public ::testing::Test {
 protected:
  std::string root;

  void SetUp() override {
    char tmpl[] = "/tmp/kor_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  std::string P(const std::string& rel) const { return root + "/" + rel; }
  std::u16string W(const std::string& rel) const { return win::ToUtf16(P(rel)); }

  void Put(const std::string& rel, const std::string& content) const {
    fs::create_directories(fs::path(P(rel)).parent_path());
    std::ofstream(P(rel), std::ios::binary) << content;
  }
  std::string Get(const std::string& rel) const {
    std::ifstream in(P(rel), std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Has(const std::string& rel) const { return fs::exists(fs::symlink_status(P(rel))); }

  std::vector<std::string> Find(const std::string& pattern, DWORD* error = nullptr) const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(W(pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
      if (error) *error = GetLastError();
      return names;
    }
    do names.push_back(win::ToUtf8(fd.cFileName));
    while (FindNextFileW(h, &fd));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
  }
};

HANDLE Open(const std::u16string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// Runs a shell operation on lists made of the given paths.
int Shell(UINT func, const std::vector<std::u16string>& from, const std::vector<std::u16string>& to, FILEOP_FLAGS flags,
          LPVOID* mappings = nullptr) {
  auto list = [](const std::vector<std::u16string>& items) {
    std::u16string out;
    for (const auto& item : items) out += item + u'\0';
    return out + u'\0';
  };
  std::u16string f = list(from), t = list(to);
  SHFILEOPSTRUCTW op{};
  op.wFunc = func;
  op.pFrom = f.c_str();
  op.pTo = to.empty() ? nullptr : t.c_str();
  op.fFlags = flags;
  int r = SHFileOperationW(&op);
  if (mappings) *mappings = op.hNameMappings;
  return r;
}

constexpr DWORD R = GENERIC_READ, Wr = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

TEST_F(FilesTest, ReplaceFileKeepsTargetWholeWhenAStepFails) {
  struct Case {
    const char* what;
    std::string replacement;
    std::string backup;  // empty: none
    DWORD error;
  } cases[] = {
      {"backup in a missing folder", "new.doc", "nofolder/doc.bak", ERROR_UNABLE_TO_REMOVE_REPLACED},
      {"backup is a folder", "new.doc", "bakdir", ERROR_UNABLE_TO_REMOVE_REPLACED},
      {"replacement missing", "absent.doc", "doc.bak", ERROR_FILE_NOT_FOUND},
      // Fails at the very last step, after the target was replaced: the target is put back.
      {"backup name too long", "new.doc", std::string(300, 'b'), ERROR_UNABLE_TO_REMOVE_REPLACED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put("doc", "old content");
    Put("new.doc", "new content");
    Put("doc.bak", "older backup");
    fs::create_directories(P("bakdir"));
    std::u16string backup = c.backup.empty() ? u"" : W(c.backup);
    EXPECT_FALSE(ReplaceFileW(W("doc").c_str(), W(c.replacement).c_str(), c.backup.empty() ? nullptr : backup.c_str(), 0,
                              nullptr, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(Get("doc"), "old content");
    EXPECT_EQ(Get("new.doc"), "new content");
    EXPECT_EQ(Get("doc.bak"), "older backup");
  }
  // A replacement another handle holds without delete sharing cannot be moved.
  HANDLE h = Open(W("new.doc"), R, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReplaceFileW(W("doc").c_str(), W("new.doc").c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_UNABLE_TO_MOVE_REPLACEMENT);
  EXPECT_EQ(Get("doc"), "old content");
  CloseHandle(h);
  // Nothing is left behind by the failed attempts.
  for (const auto& e : fs::directory_iterator(root)) EXPECT_EQ(e.path().filename().string().rfind(".kor", 0), std::string::npos);
}

TEST_F(FilesTest, ReplaceFileMovesContentAndBacksUp) {
  Put("doc", "old content");
  chmod(P("doc").c_str(), 0640);
  Put("new.doc", "new content");
  Put("doc.bak", "older backup");
  ASSERT_TRUE(ReplaceFileW(W("doc").c_str(), W("new.doc").c_str(), W("doc.bak").c_str(), REPLACEFILE_WRITE_THROUGH,
                           nullptr, nullptr));
  EXPECT_EQ(Get("doc"), "new content");
  EXPECT_EQ(Get("doc.bak"), "old content");
  EXPECT_FALSE(Has("new.doc"));
  EXPECT_EQ(fs::status(P("doc")).permissions() & fs::perms::all, fs::perms(0640));

  // The backup is a file of its own: writing the target later leaves it alone.
  Put("doc", "rewritten");
  EXPECT_EQ(Get("doc.bak"), "old content");

  Put("v2", "second");
  ASSERT_TRUE(ReplaceFileW(W("doc").c_str(), W("v2").c_str(), nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(Get("doc"), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);  // doc and doc.bak
}

TEST_F(FilesTest, FindMatchesOnlyWhatThePatternSays) {
  for (const char* name : {"a*b.txt", "axb.txt", "ab.txt", "Other.TXT", ".hidden"}) Put(name, name);
  fs::create_directories(P("sub"));
  using Names = std::vector<std::string>;
  struct Case { const char* pattern; Names want; } cases[] = {
      {"*", {".", "..", ".hidden", "a*b.txt", "ab.txt", "axb.txt", "Other.TXT", "sub"}},
      {"*.*", {".", "..", ".hidden", "a*b.txt", "ab.txt", "axb.txt", "Other.TXT", "sub"}},
      {"a*b.txt", {"a*b.txt", "ab.txt", "axb.txt"}},  // '*' in a pattern is a wildcard
      {"A?B.TXT", {"a*b.txt", "axb.txt"}},            // '*' in a name is one character
      {"*.txt", {"a*b.txt", "ab.txt", "axb.txt", "Other.TXT"}},
      {"axb.txt", {"axb.txt"}},  // an exact name finds that entry alone
      {"s?b", {"sub"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.pattern), c.want) << c.pattern;

  DWORD error = 0;
  EXPECT_TRUE(Find("zz*", &error).empty());
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(Find("AXB.TXT", &error).empty());  // an exact name is looked up as it is
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(Find("nodir/*", &error).empty());
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);

  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(W("sub").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
  h = FindFirstFileW(W(".hidden").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(fd.nFileSizeLow, 7u);
  EXPECT_EQ(fd.cAlternateFileName[0], 0);
  EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x7777)));
  EXPECT_TRUE(CloseHandle(h));  // the search is a kernel object like any other
}

TEST_F(FilesTest, NamesWithWildcardCharactersAreTakenLiterally) {
  for (const char* name : {"a*b.txt", "axb.txt", "ab.txt"}) Put(name, name);
  // Plain file calls never expand anything.
  ASSERT_TRUE(DeleteFileW(W("a*b.txt").c_str()));
  EXPECT_TRUE(Has("axb.txt"));
  EXPECT_TRUE(Has("ab.txt"));
  EXPECT_FALSE(DeleteFileW(W("a?b.txt").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The shell takes an existing exact name as that item, and expands a pattern otherwise.
  Put("a*b.txt", "again");
  const FILEOP_FLAGS quiet = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  EXPECT_EQ(Shell(FO_DELETE, {W("a*b.txt")}, {}, quiet), 0);
  EXPECT_FALSE(Has("a*b.txt"));
  EXPECT_TRUE(Has("axb.txt"));
  EXPECT_TRUE(Has("ab.txt"));
  EXPECT_EQ(Shell(FO_DELETE, {W("a?b.txt")}, {}, quiet), 0);
  EXPECT_FALSE(Has("axb.txt"));
  EXPECT_TRUE(Has("ab.txt"));
}

TEST_F(FilesTest, TempFileNamesNeverReuseAFile) {
  // Every name of a band of the number space is taken by a file that must survive.
  for (int n = 1; n <= 0xFFF; ++n) {
    char name[16];
    snprintf(name, sizeof name, "kor%X.tmp", n);
    Put(name, "taken");
  }
  std::set<std::u16string> seen;
  for (int i = 0; i < 300; ++i) {
    char16_t name[MAX_PATH];
    UINT n = GetTempFileNameW(win::ToUtf16(root).c_str(), u"kortest", 0, name);
    ASSERT_NE(n, 0u);
    EXPECT_GT(n, 0xFFFu);
    EXPECT_TRUE(seen.insert(name).second);
    EXPECT_EQ(fs::file_size(win::ToUtf8(name)), 0u);
    EXPECT_EQ(std::u16string(name), W(win::ToUtf8(win::Format(u"kor%X.tmp", n))));
  }
  EXPECT_EQ(Get("korFFF.tmp"), "taken");
  EXPECT_EQ(Get("kor1.tmp"), "taken");

  // A nonzero number only forms the name.
  char16_t name[MAX_PATH];
  EXPECT_EQ(GetTempFileNameW(W("").c_str(), u"x", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(std::u16string(name), W("x1A2B.tmp"));
  EXPECT_FALSE(Has("x1A2B.tmp"));

  EXPECT_EQ(GetTempFileNameW(W("missing").c_str(), u"k", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  std::u16string longDir(MAX_PATH - 10, u'd');
  EXPECT_EQ(GetTempFileNameW(longDir.c_str(), u"k", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
}

TEST_F(FilesTest, ShareModesConflictAsOnWindows) {
  Put("f", "data");
  struct Case { DWORD access1, share1, access2, share2; bool second; } cases[] = {
      {R, FILE_SHARE_READ, R, FILE_SHARE_READ, true},
      {R, FILE_SHARE_READ, Wr, kShareAll, false},                          // first does not share writing
      {Wr, 0, R, kShareAll, false},                                       // first shares nothing
      {R, FILE_SHARE_READ | FILE_SHARE_WRITE, Wr, FILE_SHARE_READ, true},  // compatible both ways
      {R, FILE_SHARE_READ | FILE_SHARE_WRITE, Wr, 0, false},              // second refuses the reader
      {RW, kShareAll, RW, kShareAll, true},
      {FILE_READ_ATTRIBUTES, 0, RW, 0, true},  // no data access, no conflict
  };
  for (const auto& c : cases) {
    HANDLE a = Open(W("f"), c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    HANDLE b = Open(W("f"), c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second) << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2;
    if (b == INVALID_HANDLE_VALUE)
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    else
      CloseHandle(b);
    CloseHandle(a);
  }

  // A refused CREATE_ALWAYS does not truncate; delete needs FILE_SHARE_DELETE.
  HANDLE reader = Open(W("f"), R, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_EQ(Open(W("f"), Wr, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Get("f"), "data");
  EXPECT_FALSE(DeleteFileW(W("f").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(reader);
  reader = Open(W("f"), R, kShareAll, OPEN_EXISTING);
  EXPECT_TRUE(DeleteFileW(W("f").c_str()));
  CloseHandle(reader);
}

TEST_F(FilesTest, ShareModesHoldAcrossProcesses) {
  Put("doc.lck$", "owner");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = Open(W("doc.lck$"), R, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    char c = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(Open(W("doc.lck$"), Wr, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  HANDLE reader = Open(W("doc.lck$"), R, kShareAll, OPEN_EXISTING);  // reading the owner still works
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  HANDLE mine = Open(W("doc.lck$"), Wr, 0, CREATE_ALWAYS);  // the other process has gone
  EXPECT_NE(mine, INVALID_HANDLE_VALUE);
  CloseHandle(mine);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(FilesTest, CreationDispositions) {
  struct Case { const char* what; bool exists; DWORD disposition; bool ok; DWORD error; const char* after; } cases[] = {
      {"new on missing", false, CREATE_NEW, true, ERROR_SUCCESS, ""},
      {"new on existing", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {"always on existing", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"always on missing", false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      {"open existing", true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
      {"open missing", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "<missing>"},
      {"open-always existing", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {"truncate existing", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
      {"truncate missing", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "<missing>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(P("f"));
    if (c.exists) Put("f", "old");
    HANDLE h = Open(W("f"), RW, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(Get("f"), c.after);
  }
  EXPECT_EQ(Open(W("nodir/f"), RW, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Open(W("f"), R, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // Read-only is honoured as on Windows; a folder opens only with backup semantics.
  Put("ro", "keep");
  ASSERT_TRUE(SetFileAttributesW(W("ro").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Open(W("ro"), Wr, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE ro = Open(W("ro"), R, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(ro, INVALID_HANDLE_VALUE);
  CloseHandle(ro);
  fs::create_directories(P("dir"));
  EXPECT_EQ(Open(W("dir"), R, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE dir = Open(W("dir"), FILE_LIST_DIRECTORY, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  EXPECT_NE(dir, INVALID_HANDLE_VALUE);
  CloseHandle(dir);
}

TEST_F(FilesTest, HandleReadWriteSeekAndTimes) {
  HANDLE h = Open(W("f"), RW, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_CURRENT), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: TRUE and nothing
  EXPECT_EQ(n, 0u);

  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  LONG high = 1;  // 4 GiB + 5, past the end: allowed
  EXPECT_EQ(SetFilePointer(h, 5, &high, FILE_BEGIN), 5u);
  EXPECT_EQ(high, 1);
  LARGE_INTEGER to{}, pos{};
  to.QuadPart = 5;
  ASSERT_TRUE(SetFilePointerEx(h, to, &pos, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  DWORD sizeHigh = 9;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 5u);
  EXPECT_EQ(sizeHigh, 0u);
  EXPECT_TRUE(FlushFileBuffers(h));

  OVERLAPPED at{};
  at.Offset = 1;
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, &at));
  EXPECT_EQ(std::string(buf, n), "ell");

  FILETIME written = FileTimeFromUnix(1000000000, 500000000);
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &written));
  FILETIME got{};
  ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &got));
  EXPECT_EQ(got.dwLowDateTime, written.dwLowDateTime);
  EXPECT_EQ(got.dwHighDateTime, written.dwHighDateTime);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Get("f"), "hello");

  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(W("f").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, written.dwLowDateTime);

  // Access is checked per handle.
  HANDLE ro = Open(W("f"), R, kShareAll, OPEN_EXISTING);
  EXPECT_FALSE(WriteFile(ro, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(ro);
  HANDLE wo = Open(W("f"), Wr, kShareAll, OPEN_EXISTING);
  EXPECT_FALSE(ReadFile(wo, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(wo);

  HANDLE temp = Open(W("scratch"), RW, 0, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(temp, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Has("scratch"));
  CloseHandle(temp);
  EXPECT_FALSE(Has("scratch"));
}

TEST_F(FilesTest, ShortWriteIsReported) {
  HANDLE h = Open(W("f"), Wr, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A file size limit makes the write stop after 10 bytes.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10, 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    char data[100] = {};
    DWORD written = 0;
    BOOL ok = WriteFile(h, data, sizeof data, &written, nullptr);
    _exit(!ok && written == 10 && GetLastError() == ERROR_DISK_FULL ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseHandle(h);
}

TEST_F(FilesTest, CopyMoveDeleteAndAttributes) {
  Put("a", "alpha");
  chmod(P("a").c_str(), 0600);
  Put("b", "beta");
  EXPECT_FALSE(CopyFileW(W("a").c_str(), W("b").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Get("b"), "beta");
  ASSERT_TRUE(CopyFileW(W("a").c_str(), W("b").c_str(), FALSE));
  EXPECT_EQ(Get("b"), "alpha");
  EXPECT_EQ(fs::status(P("b")).permissions() & fs::perms::all, fs::perms(0600));
  ASSERT_TRUE(CopyFileW(W("a").c_str(), W("c").c_str(), TRUE));
  EXPECT_FALSE(CopyFileW(W("missing").c_str(), W("d").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_FALSE(MoveFileW(W("a").c_str(), W("b").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFileExW(W("c").c_str(), W("b").c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(Has("c"));
  fs::create_directories(P("dir/inner"));
  ASSERT_TRUE(MoveFileW(W("dir").c_str(), W("dir2").c_str()));
  EXPECT_TRUE(Has("dir2/inner"));

  // Read-only, hidden, folder and missing, as the attribute calls see them.
  ASSERT_TRUE(SetFileAttributesW(W("b").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(W("b").c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_FALSE(CopyFileW(W("a").c_str(), W("b").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteFileW(W("b").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesW(W("b").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(W("b").c_str()));
  Put(".cfg", "");
  EXPECT_EQ(GetFileAttributesW(W(".cfg").c_str()), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesW(W("dir2").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(W("nothing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(W("no\\thing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  EXPECT_TRUE(CreateDirectoryW(W("made").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(W("made").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(W("x/y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(RemoveDirectoryW(W("dir2").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryW(W("a").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_TRUE(RemoveDirectoryW(W("made").c_str()));
}

TEST_F(FilesTest, MovesAcrossFileSystemsOnlyWhenAllowed) {
  struct stat here, shm;
  if (stat("/dev/shm", &shm) != 0 || stat(root.c_str(), &here) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system";
  char tmpl[] = "/dev/shm/kor_files_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string other = tmpl;
  std::ofstream(other + "/doc") << "elsewhere";
  std::u16string src = win::ToUtf16(other + "/doc");
  EXPECT_FALSE(MoveFileExW(src.c_str(), W("doc").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  Put("doc", "here");
  ASSERT_TRUE(MoveFileExW(src.c_str(), W("doc").c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Get("doc"), "elsewhere");
  EXPECT_FALSE(fs::exists(other + "/doc"));

  std::ofstream(other + "/next") << "replacement";
  ASSERT_TRUE(ReplaceFileW(W("doc").c_str(), win::ToUtf16(other + "/next").c_str(), W("doc.bak").c_str(), 0, nullptr, nullptr));
  EXPECT_EQ(Get("doc"), "replacement");
  EXPECT_EQ(Get("doc.bak"), "elsewhere");
  fs::remove_all(other);
}

TEST_F(FilesTest, ShellDeletesTreeWithoutFollowingLinks) {
  Put("outside/keep.txt", "keep");
  Put("tree/a.txt", "a");
  Put("tree/sub/deep/b.txt", "b");
  fs::create_directory_symlink(P("outside"), P("tree/sub/to_outside"));
  fs::create_symlink(P("outside/keep.txt"), P("tree/file_link"));
  chmod(P("tree/a.txt").c_str(), 0444);

  EXPECT_EQ(Shell(FO_DELETE, {W("tree")}, {}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(Has("tree"));
  EXPECT_EQ(Get("outside/keep.txt"), "keep");

  // A link given as the item itself is removed, not what it leads to.
  fs::create_directory_symlink(P("outside"), P("link"));
  EXPECT_EQ(Shell(FO_DELETE, {W("link")}, {}, FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(Has("link"));
  EXPECT_EQ(Get("outside/keep.txt"), "keep");
  EXPECT_EQ(Shell(FO_DELETE, {W("gone")}, {}, FOF_NOCONFIRMATION), static_cast<int>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, ShellCopiesMovesAndRenames) {
  Put("src/one.txt", "1");
  Put("src/two.txt", "2");
  Put("src/sub/three.txt", "3");
  fs::create_symlink("one.txt", P("src/link"));
  const FILEOP_FLAGS quiet = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_SILENT;

  // Two sources into a folder that does not exist yet.
  ASSERT_EQ(Shell(FO_COPY, {W("src/one.txt"), W("src/sub")}, {W("dest")}, quiet), 0);
  EXPECT_EQ(Get("dest/one.txt"), "1");
  EXPECT_EQ(Get("dest/sub/three.txt"), "3");
  // A whole folder, its link copied as a link; a pattern copies what it matches.
  ASSERT_EQ(Shell(FO_COPY, {W("src")}, {W("copy")}, quiet), 0);
  EXPECT_TRUE(fs::is_symlink(P("copy/link")));
  EXPECT_EQ(Get("copy/sub/three.txt"), "3");
  ASSERT_EQ(Shell(FO_COPY, {W("src/t*.txt")}, {W("pattern")}, quiet), 0);
  EXPECT_EQ(Get("pattern/two.txt"), "2");
  EXPECT_FALSE(Has("pattern/one.txt"));

  // A copy into its own folder with rename-on-collision, and the name mappings it reports.
  const FILEOP_FLAGS rename = FOF_MULTIDESTFILES | FOF_WANTMAPPINGHANDLE | FOF_RENAMEONCOLLISION;
  LPVOID mappings = nullptr;
  ASSERT_EQ(Shell(FO_COPY, {W("src/one.txt"), W("src/sub")}, {W("src/one.txt"), W("src/sub")}, rename, &mappings), 0);
  EXPECT_EQ(Get("src/one - Copy.txt"), "1");
  EXPECT_EQ(Get("src/sub - Copy/three.txt"), "3");
  auto* m = static_cast<SHNAMEMAPPINGHANDLE*>(mappings);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->uNumberOfMappings, 2u);
  EXPECT_EQ(std::u16string(m->lpSHNameMapping[0].pszOldPath), W("src/one.txt"));
  EXPECT_EQ(std::u16string(m->lpSHNameMapping[0].pszNewPath), W("src/one - Copy.txt"));
  SHFreeNameMappings(mappings);
  ASSERT_EQ(Shell(FO_COPY, {W("src/one.txt")}, {W("src/one.txt")}, rename, &mappings), 0);
  EXPECT_EQ(Get("src/one - Copy (2).txt"), "1");
  SHFreeNameMappings(mappings);

  // Without that flag a copy onto itself fails; a folder never goes into itself.
  EXPECT_NE(Shell(FO_COPY, {W("src/two.txt")}, {W("src/two.txt")}, quiet), 0);
  EXPECT_NE(Shell(FO_COPY, {W("src")}, {W("src/sub")}, quiet), 0);

  // Move merges into an existing folder; rename refuses an existing name.
  ASSERT_EQ(Shell(FO_MOVE, {W("copy")}, {W("dest")}, quiet), 0);
  EXPECT_FALSE(Has("copy"));
  EXPECT_EQ(Get("dest/copy/two.txt"), "2");
  ASSERT_EQ(Shell(FO_MOVE, {W("pattern/two.txt")}, {W("dest/copy/two.txt")}, quiet), 0);
  EXPECT_FALSE(Has("pattern/two.txt"));
  ASSERT_EQ(Shell(FO_RENAME, {W("dest/one.txt")}, {W("dest/uno.txt")}, FOF_ALLOWUNDO), 0);
  EXPECT_EQ(Get("dest/uno.txt"), "1");
  EXPECT_NE(Shell(FO_RENAME, {W("dest/uno.txt")}, {W("dest/sub")}, FOF_ALLOWUNDO), 0);
  EXPECT_EQ(Get("dest/uno.txt"), "1");
}

TEST_F(FilesTest, CreateDirectoryWithParents) {
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, W("a/b/c").c_str(), nullptr), static_cast<int>(ERROR_SUCCESS));
  EXPECT_TRUE(fs::is_directory(P("a/b/c")));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, W("a\\b").c_str(), nullptr), static_cast<int>(ERROR_ALREADY_EXISTS));
  Put("file", "");
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, W("file").c_str(), nullptr), static_cast<int>(ERROR_FILE_EXISTS));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, W("file/below").c_str(), nullptr), static_cast<int>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"relative/dir", nullptr), static_cast<int>(ERROR_BAD_PATHNAME));
}
