#include "foundation/config/lang_resource_manager.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/config/log_file.h"
#include "foundation/tests/config_test_env.h"
#include "platform/win/module.h"
#include "platform/win/resources.h"

namespace {

namespace fs = std::filesystem;
using kortest::U8;

// A resource library whose string 1 names the folder it lies in.
std::string Library(const std::string& tag) { return "VORLANEX-RESOURCES 1\n[strings]\n1 \"" + tag + "\"\n"; }

// An installation of our own: <root>/install/Resource/<language>/<module>.dll and a log file.
class LangResourceTest : public kortest::ConfigEnv {
 protected:
  void SetUp() override {
    ConfigEnv::SetUp();
    install = root / "install";
    resources = install / "Resource";
    fs::create_directories(resources / "english");
    WriteFile(resources / "english" / "widgetres.dll", Library("english"));
    WriteFile(resources / "english" / "toolres.dll", Library("english tools"));
    CKorLangResourceManager::SetModuleFolderForTest(win::ToUtf16(install.string()).c_str());
  }
  void TearDown() override {
    CKorLangResourceManager::SetModuleFolderForTest(u"");
    ConfigEnv::TearDown();
  }

  // The command line is read once, by the first user of the parser (the log included).
  void Begin(const char16_t* commandLine) {
    win::SetCommandLineForTest(commandLine);
    CKorLogFile().SetFileName((root / "log.txt").c_str());
  }
  void AddLibrary(const std::string& language, const std::string& module) {
    fs::create_directories(resources / language);
    WriteFile(resources / language / (module + ".dll"), Library(language));
  }
  std::string Log() const { return ReadFile(root / "log.txt"); }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // String 1 of the library, or "(none)".
  static std::string Tag(HINSTANCE library) {
    return library ? U8(win::LoadResourceString(library, 1)) : std::string("(none)");
  }

  fs::path install, resources;
};

struct LanguageCase {
  const char* name;
  const char16_t* commandLine;
  const char* postfix;         // null: no "postfix.txt"
  const char* germanLibrary;   // "widgetres" when the german folder has it, else ""
  const char* folder;          // the language folder GetResourcePath ends in
  const char* loadedFrom;      // the folder the widgetres library came from
  bool warned;                 // the language was refused as a folder name
};

const LanguageCase kLanguageCases[] = {
    {"NoOption", u"VorlanexV", "english\ngerman Deutsch\n", "widgetres", "english", "english", false},
    {"ConfirmedGerman", u"VorlanexV -Lang german", "english\ngerman Deutsch\n", "widgetres", "german", "german", false},
    {"UnlistedFrench", u"VorlanexV -Lang french", "english\ngerman\n", "widgetres", "english", "english", false},
    {"CaseMatters", u"VorlanexV -Lang German", "english\ngerman\n", "widgetres", "english", "english", false},
    {"NoListGerman", u"VorlanexV -Lang german", nullptr, "widgetres", "german", "german", false},
    {"NoListGermanMissing", u"VorlanexV -Lang german", nullptr, "", "german", "english", false},
    {"EmptyList", u"VorlanexV -Lang german", "", "widgetres", "english", "english", false},
    {"ParentFolder", u"VorlanexV -Lang ../outside", "../outside\n", "", "english", "english", true},
    {"Nested", u"VorlanexV -Lang german/../../outside", nullptr, "", "english", "english", true},
    {"Backslashes", u"VorlanexV -Lang german\\..\\..\\outside", nullptr, "", "english", "english", true},
    {"DotDot", u"VorlanexV -Lang ..", "..\n", "", "english", "english", true},
    {"Dot", u"VorlanexV -Lang .", nullptr, "", "english", "english", true},
    {"Absolute", u"VorlanexV -Lang /tmp", nullptr, "", "english", "english", true},
    {"Drive", u"VorlanexV -Lang c:outside", nullptr, "", "english", "english", true},
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.name; }

class LanguageTest : public LangResourceTest, public ::testing::WithParamInterface<LanguageCase> {};

}  // namespace

TEST_P(LanguageTest, PicksTheFolder) {
  const LanguageCase& c = GetParam();
  if (c.postfix) WriteFile(resources / "postfix.txt", c.postfix);
  if (*c.germanLibrary) AddLibrary("german", c.germanLibrary);
  // A library outside the resource root that a bad language value would reach.
  fs::create_directories(install / "outside");
  WriteFile(install / "outside" / "widgetres.dll", Library("outside"));
  Begin(c.commandLine);

  CKorLangResourceManager* manager = CKorLangResourceManager::GetInstance();
  EXPECT_EQ(manager, CKorLangResourceManager::GetInstance());
  EXPECT_EQ(U8(manager->GetResourcePath().Str()), (resources / c.folder).string());
  EXPECT_EQ(Tag(manager->GetResourceHandle(u"widgetres")), c.loadedFrom);
  EXPECT_EQ(Count(Log(), "is not a folder name of the resource folder"), c.warned ? 1u : 0u) << Log();
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguageTest, ::testing::ValuesIn(kLanguageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

TEST_F(LangResourceTest, LogsOnlyWhenTheHandleChanges) {
  Begin(u"VorlanexV -Lang german");  // no german folder: english fallback
  CKorLangResourceManager* manager = CKorLangResourceManager::GetInstance();
  const std::string first = (resources / "german" / "widgetres.dll").string();

  HINSTANCE widgets = manager->GetResourceHandle(u"widgetres");
  ASSERT_NE(widgets, nullptr);
  EXPECT_EQ(manager->GetResourceHandle(u"widgetres"), widgets);
  std::string log = Log();
  EXPECT_EQ(Count(log, "Loading Resource: "), 1u) << log;
  EXPECT_EQ(Count(log, "Loading Resource: widgetres --> " + first + " ==> FAILED  HINSTANCE = "), 1u) << log;

  HINSTANCE tools = manager->GetResourceHandle(u"toolres");
  EXPECT_EQ(Tag(tools), "english tools");
  EXPECT_EQ(::GetResourceHandle(), widgets);  // the plain export asks for widgetres
  EXPECT_EQ(Count(Log(), "Loading Resource: "), 3u);

  // Nothing to load: null, and every failure is logged.
  EXPECT_EQ(manager->GetResourceHandle(u"missingres"), nullptr);
  EXPECT_EQ(manager->GetResourceHandle(u"missingres"), nullptr);
  EXPECT_EQ(manager->GetResourceHandle(nullptr), nullptr);
  log = Log();
  EXPECT_EQ(Count(log, "Loading Resource: missingres --> "), 2u) << log;
  EXPECT_EQ(Count(log, "Loading Resource: "), 6u) << log;
}

TEST_F(LangResourceTest, ConfirmedLanguageLogsSuccess) {
  WriteFile(resources / "postfix.txt", "english\r\ngerman de\r\n");
  AddLibrary("german", "widgetres");
  Begin(u"VorlanexV -Lang german");
  EXPECT_EQ(Tag(CKorLangResourceManager::GetInstance()->GetResourceHandle(u"widgetres")), "german");
  EXPECT_EQ(Count(Log(), "Loading Resource: widgetres --> " + (resources / "german" / "widgetres.dll").string() +
                             " ==> SUCCEEDED  HINSTANCE = "),
            1u)
      << Log();
}

TEST_F(LangResourceTest, ResPathIsAnAnsiCopy) {
  Begin(u"VorlanexV");
  std::unique_ptr<char[]> path(CKorLangResourceManager::GetInstance()->GetResPath());
  EXPECT_EQ(std::string(path.get()), (resources / "english").string());
  EXPECT_TRUE(CKorLangResourceManager::IsVorlanexModule());
}

// Resource libraries hold no code: a shared object in the language folder, even inside the
// install folder where code could load, is refused.
TEST_F(LangResourceTest, CodeLibraryIsNotLoaded) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&CKorLangResourceManager::IsVorlanexModule), &info), 0);
  fs::remove(resources / "english" / "widgetres.dll");
  fs::copy_file(info.dli_fname, resources / "english" / "widgetres.dll");
  setenv("KOR_INSTALL_DIR", install.c_str(), 1);
  Begin(u"VorlanexV");
  EXPECT_EQ(CKorLangResourceManager::GetInstance()->GetResourceHandle(u"widgetres"), nullptr);
}

TEST_F(LangResourceTest, RegistrationProgramHasNoRoot) {
  Begin(u"VorlanexV");
  win::SetProgramNameForTest(u"RegSvr32.exe");
  EXPECT_FALSE(CKorLangResourceManager::IsVorlanexModule());
  EXPECT_EQ(U8(CKorLangResourceManager::GetInstance()->GetResourcePath().Str()), "/english");
}

// Without the test folder the root is the "Resource" folder beside the foundry library.
TEST_F(LangResourceTest, RootIsBesideTheFoundryLibrary) {
  Begin(u"VorlanexV");
  CKorLangResourceManager::SetModuleFolderForTest(u"");
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&CKorLangResourceManager::IsVorlanexModule), &info), 0);
  fs::path expected = fs::path(info.dli_fname).parent_path() / "Resource" / "english";
  EXPECT_EQ(U8(CKorLangResourceManager::GetInstance()->GetResourcePath().Str()), expected.string());
}
