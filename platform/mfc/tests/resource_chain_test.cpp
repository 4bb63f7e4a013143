#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/mfc/afx.h"
#include "platform/win/dialogs.h"
#include "platform/win/dirs.h"
#include "platform/win/module.h"
#include "platform/win/text.h"

namespace {

// Three resource modules: the current one and two extension libraries' (ext2 entered last).
class ResourceChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = win::ToUtf8(win::TempDir()) + "/mfc_res_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    main_ = Module("main.dll", "[strings]\n100 \"main 100\"\n200 \"main 200\"\n");
    ext1_ = Module("ext1.dll", "[strings]\n200 \"ext1 200\"\n300 \"ext1 300\"\n[resource RCDATA 500]\ndata SGk=\n");
    ext2_ = Module("ext2.dll", "[strings]\n300 \"ext2 300\"\n400 \"ext2 400\"\n");
    ASSERT_TRUE(main_ && ext1_ && ext2_);
    AfxSetResourceHandle(main_);
    AfxInitExtensionModule(extension1_, ext1_);
    AfxInitExtensionModule(extension2_, ext2_);
    new CDynLinkLibrary(extension1_);
    new CDynLinkLibrary(extension2_);
  }
  void TearDown() override {
    AfxTermExtensionModule(extension1_);
    AfxTermExtensionModule(extension2_);
    for (HMODULE m : {main_, ext1_, ext2_}) FreeLibrary(m);
    std::filesystem::remove_all(dir_);
  }

  HMODULE Module(const char* name, const std::string& body) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "VORLANEX-RESOURCES 1\n" << body;
    return LoadLibraryW(win::ToUtf16(path).c_str());
  }

  static std::string Load(UINT id) {
    CStringW s(u"unchanged");
    if (!s.LoadString(id)) return "(none: " + win::ToUtf8(s.GetString()) + ")";
    return win::ToUtf8(s.GetString());
  }

  std::string dir_;
  HMODULE main_ = nullptr, ext1_ = nullptr, ext2_ = nullptr;
  AFX_EXTENSION_MODULE extension1_, extension2_;
};

}  // namespace

TEST_F(ResourceChainTest, StringsComeFromTheCurrentModuleThenNewestLibraryFirst) {
  struct Case {
    UINT id;
    const char* text;
    HMODULE* module;
  } cases[] = {
      {100, "main 100", &main_},
      {200, "main 200", &main_},  // the current module wins
      {300, "ext2 300", &ext2_},  // the library entered last is searched first
      {400, "ext2 400", &ext2_},
      {999, "(none: unchanged)", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load(c.id), c.text) << c.id;
    EXPECT_EQ(AfxFindStringResourceHandle(c.id), c.module ? *c.module : nullptr) << c.id;
  }
  char16_t buffer[5];
  EXPECT_EQ(AfxLoadString(100, buffer, 5), 4);
  EXPECT_EQ(std::u16string(buffer), u"main");
  CStringA narrow;
  EXPECT_TRUE(narrow.LoadString(ext1_, 200));
  EXPECT_STREQ(narrow.GetString(), "ext1 200");

  AfxTermExtensionModule(extension2_);
  EXPECT_EQ(Load(300), "ext1 300") << "a finished library leaves the chain";
  EXPECT_EQ(Load(400), "(none: unchanged)");
}

TEST_F(ResourceChainTest, OtherResourcesAndManagedState) {
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEW(500), RT_RCDATA), ext1_);
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEW(501), RT_RCDATA), main_) << "not found: the current module";
  {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    AfxSetResourceHandle(ext1_);
    EXPECT_EQ(Load(200), "ext1 200");
  }
  EXPECT_EQ(AfxGetResourceHandle(), main_);
}

TEST_F(ResourceChainTest, MessageBoxesShowChainTextsAndErrors) {
  win::ResetDialogs();
  win::PushDialogAnswer(win::DialogAnswer::Button(IDNO));
  EXPECT_EQ(AfxMessageBox(300, MB_YESNO), IDNO);
  EXPECT_EQ(AfxMessageBox(u"plain", MB_OK | MB_ICONERROR), IDOK);
  CFileException error(CFileException::fileNotFound, 2, u"/x/doc.nbr");
  error.ReportError();
  const auto calls = win::DialogCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].text, u"ext2 300");
  EXPECT_EQ(calls[0].type, MB_YESNO);
  EXPECT_EQ(calls[1].text, u"plain");
  EXPECT_NE(calls[2].text.find(u"/x/doc.nbr"), std::u16string::npos);
}
