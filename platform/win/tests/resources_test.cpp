#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/win/diag.h"
#include "platform/win/errors.h"
#include "platform/win/module.h"
#include "platform/win/resources.h"
#include "platform/win/text.h"

namespace {

const char kWidgets[] =
    "VORLANEX-RESOURCES 1\n"
    "# texts of the widgets\n"
    "\n"
    "[strings]\n"
    "1 \"Open\"\n"
    "17 \"Tab\\there \\\"quoted\\\"\\nnext \\\\ \xE2\x82\xAC\"\n"
    "18 \"\"\n"
    "\n"
    "[dialog 200]\n"
    "caption \"Settings\"\n"
    "size 220 140\n"
    "style 0x80C80000\n"
    "control 1 BUTTON \"OK\" 50 120 50 14\n"
    "control -1 STATIC \"Name:\" 7 7 40 8\n"
    "control 1001 EDIT \"\" 50 7 160 12 0x50810080\n"
    "[dialog IDD_About]\n"
    "caption \"About\"\n"
    "\n"
    "[icon 300]\n"
    "file pictures\\app.ico\n"
    "[bitmap 400]\n"
    "data SGVs\n"
    "  data bG8=\n"
    "[resource RCDATA 500]\n"
    "data AAEC/w==\n"
    "[resource \"MY TYPE\" Config]\n"
    "data eA==\n";

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kor_resources_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("KOR_INSTALL_DIR", (dir_ + "/install").c_str(), 1);
    std::filesystem::create_directories(dir_ + "/Resource/english/pictures");
    Write("Resource/english/pictures/app.ico", std::string("\0\0\1\0icon", 8));
    path_ = dir_ + "/Resource/english/WidgetRes.dll";
    Write("Resource/english/WidgetRes.dll", kWidgets);
    previous_ = win::SetDiagnosticSink([this](std::u16string_view line) { diagnostics_ += win::ToUtf8(line) + "\n"; });
  }
  void TearDown() override {
    win::SetDiagnosticSink(previous_);
    std::filesystem::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  HMODULE Load() {
    HMODULE h = LoadLibraryW(win::ToUtf16(path_).c_str());
    EXPECT_NE(h, nullptr) << diagnostics_;
    return h;
  }

  std::string dir_, path_, diagnostics_;
  win::DiagnosticSink previous_;
};

}  // namespace

TEST_F(Resources, StringsLoadAsLoadStringWGivesThem) {
  HMODULE h = Load();
  EXPECT_TRUE(win::IsResourceModule(h));
  char16_t buf[64];
  EXPECT_EQ(LoadStringW(h, 1, buf, 64), 4);
  EXPECT_EQ(std::u16string(buf), u"Open");
  const std::u16string escaped = u"Tab\there \"quoted\"\nnext \\ \u20AC";
  EXPECT_EQ(win::LoadResourceString(h, 17), escaped);
  // Cut to max - 1 and terminated.
  EXPECT_EQ(LoadStringW(h, 1, buf, 3), 2);
  EXPECT_EQ(std::u16string(buf), u"Op");
  // max 0: a read-only pointer to the text and its length.
  const char16_t* text = nullptr;
  EXPECT_EQ(LoadStringW(h, 17, reinterpret_cast<LPWSTR>(&text), 0), static_cast<int>(escaped.size()));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, escaped.size()), escaped);

  struct Miss { UINT id; DWORD error; } misses[] = {{2, ERROR_RESOURCE_NAME_NOT_FOUND}, {18, 0}};
  for (const auto& m : misses) {
    SetLastError(0);
    buf[0] = u'x';
    EXPECT_EQ(LoadStringW(h, m.id, buf, 64), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(GetLastError(), m.error) << m.id;
  }
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Resources, SameFileSameHandleWhileCounted) {
  HMODULE a = Load();
  // Another spelling of the same file: other case, backslashes.
  std::string other = dir_ + "\\resource\\ENGLISH\\widgetres.DLL";
  HMODULE b = LoadLibraryExW(win::ToUtf16(other).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_EQ(a, b) << diagnostics_;
  EXPECT_EQ(GetModuleHandleW(u"widgetres.dll"), a);
  char16_t name[512];
  DWORD n = GetModuleFileNameW(a, name, 512);
  EXPECT_EQ(win::ToUtf8(std::u16string(name, n)), std::filesystem::canonical(path_).string());

  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(win::LoadResourceString(a, 1), u"Open");  // still held once
  EXPECT_TRUE(FreeLibrary(b));
  SetLastError(0);
  EXPECT_EQ(win::LoadResourceString(a, 1), u"");
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandleW(u"widgetres.dll"), nullptr);
  // Loaded again it is a new module with a new handle.
  HMODULE c = Load();
  EXPECT_NE(c, a);
  EXPECT_TRUE(FreeLibrary(c));
}

TEST_F(Resources, DialogsPicturesAndRawResources) {
  HMODULE h = Load();
  const win::DialogTemplate* d = win::FindDialogTemplate(h, 200);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->caption, u"Settings");
  EXPECT_EQ(d->cx, 220);
  EXPECT_EQ(d->cy, 140);
  EXPECT_EQ(d->style, 0x80C80000u);
  ASSERT_EQ(d->controls.size(), 3u);
  EXPECT_EQ(d->controls[1].id, -1);
  EXPECT_EQ(d->controls[1].className, u"STATIC");
  EXPECT_EQ(d->controls[1].text, u"Name:");
  EXPECT_EQ(d->controls[2].style, 0x50810080u);
  EXPECT_EQ(d->controls[2].x, 50);
  EXPECT_EQ(d->controls[2].cx, 160);
  const win::DialogTemplate* about = win::FindDialogTemplate(h, u"idd_about");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->name, u"IDD_ABOUT");
  // Through FindResourceW the dialog is the template itself.
  HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(200), RT_DIALOG);
  EXPECT_EQ(LockResource(LoadResource(h, r)), static_cast<const void*>(d));

  struct Raw { LPCWSTR type; LPCWSTR name; std::string bytes; } raws[] = {
      {RT_RCDATA, MAKEINTRESOURCEW(500), std::string("\x00\x01\x02\xFF", 4)},
      {RT_RCDATA, u"#500", std::string("\x00\x01\x02\xFF", 4)},
      {u"my type", u"CONFIG", "x"},
      {RT_BITMAP, MAKEINTRESOURCEW(400), "Hello"},
      {RT_ICON, MAKEINTRESOURCEW(300), std::string("\0\0\1\0icon", 8)},
      // The string block of ids 16..31: 16 length-prefixed strings, 17 and 18 set.
      {RT_STRING, MAKEINTRESOURCEW(2), std::string("\0\0\x1A\0", 4)},
  };
  for (const auto& raw : raws) {
    HRSRC res = FindResourceW(h, raw.name, raw.type);
    ASSERT_NE(res, nullptr);
    DWORD size = SizeofResource(h, res);
    auto* bytes = static_cast<const char*>(LockResource(LoadResource(h, res)));
    ASSERT_NE(bytes, nullptr);
    std::string got(bytes, size);
    EXPECT_EQ(got.substr(0, raw.bytes.size()), raw.bytes);
    if (raw.type == RT_STRING) EXPECT_EQ(size, 2u * (16 + 26));
    else EXPECT_EQ(size, raw.bytes.size());
  }

  struct Miss { LPCWSTR type; LPCWSTR name; DWORD error; } misses[] = {
      {RT_RCDATA, MAKEINTRESOURCEW(501), ERROR_RESOURCE_NAME_NOT_FOUND},
      {RT_HTML, MAKEINTRESOURCEW(500), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {u"OTHER", u"CONFIG", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {RT_DIALOG, u"IDD_NONE", ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const auto& m : misses) {
    SetLastError(0);
    EXPECT_EQ(FindResourceW(h, m.name, m.type), nullptr);
    EXPECT_EQ(GetLastError(), m.error);
  }
  // A resource of one module is no resource of another.
  HMODULE other = LoadLibraryW(win::ToUtf16(dir_ + "/Resource/english/pictures/../../english/WidgetRes.dll").c_str());
  EXPECT_EQ(other, nullptr);  // ".." is refused
  EXPECT_EQ(LoadResource(h, reinterpret_cast<HRSRC>(const_cast<win::DialogTemplate*>(d))), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Resources, IconsAndImagesCarryTheirBytes) {
  HMODULE h = Load();
  HICON icon = LoadIconW(h, MAKEINTRESOURCEW(300));
  ASSERT_NE(icon, nullptr);
  auto image = win::ImageFromHandle(icon);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->type, IMAGE_ICON);
  EXPECT_EQ(image->bytes.size(), 8u);
  EXPECT_EQ(win::ToUtf8(image->path), dir_ + "/Resource/english/pictures/app.ico");
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_EQ(win::ImageFromHandle(icon), nullptr);

  HANDLE bmp = LoadImageW(h, MAKEINTRESOURCEW(400), IMAGE_BITMAP, 16, 16, 0);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(std::string(win::ImageFromHandle(bmp)->bytes.begin(), win::ImageFromHandle(bmp)->bytes.end()), "Hello");
  EXPECT_EQ(win::ImageFromHandle(bmp)->cx, 16);
  EXPECT_TRUE(win::DestroyImage(bmp));

  std::u16string file = win::ToUtf16(dir_ + "\\Resource\\english\\pictures\\app.ico");
  HANDLE fromFile = LoadImageW(nullptr, file.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(win::ImageFromHandle(fromFile)->bytes.size(), 8u);
  EXPECT_TRUE(win::DestroyImage(fromFile));

  SetLastError(0);
  EXPECT_EQ(LoadIconW(h, MAKEINTRESOURCEW(301)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Resources, ProgramResourcesServeTheNullModule) {
  SetLastError(0);
  char16_t buf[16];
  EXPECT_EQ(LoadStringW(nullptr, 1, buf, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);

  ASSERT_TRUE(win::SetProcessResourceFile(win::ToUtf16(path_)));
  EXPECT_EQ(win::LoadResourceString(nullptr, 1), u"Open");
  EXPECT_EQ(win::LoadResourceString(GetModuleHandleW(nullptr), 1), u"Open");
  EXPECT_NE(win::FindDialogTemplate(nullptr, 200), nullptr);
  // The program's registration holds its own count.
  HMODULE h = Load();
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(win::LoadResourceString(nullptr, 1), u"Open");

  ASSERT_TRUE(win::SetProcessResourceFile(u""));
  EXPECT_EQ(win::LoadResourceString(nullptr, 1), u"");
  Write("plain.txt", "just text\n");
  EXPECT_FALSE(win::SetProcessResourceFile(win::ToUtf16(dir_ + "/plain.txt")));
  EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
}

TEST_F(Resources, MalformedFilesFailWithFileAndLine) {
  struct Case { const char* text; int line; const char* what; } cases[] = {
      {"VORLANEX-RESOURCES 2\n[strings]\n", 1, "format line"},
      {"VORLANEX-RESOURCES 1\n1 \"x\"\n", 2, "outside a section"},
      {"VORLANEX-RESOURCES 1\n[menus]\n", 2, "unknown section"},
      {"VORLANEX-RESOURCES 1\n[strings\n", 2, "']'"},
      {"VORLANEX-RESOURCES 1\n[strings]\n1 \"open\n", 3, "unterminated"},
      {"VORLANEX-RESOURCES 1\n[strings]\n1 \"a\\qb\"\n", 3, "escape"},
      {"VORLANEX-RESOURCES 1\n[strings]\n70000 \"x\"\n", 3, "range"},
      {"VORLANEX-RESOURCES 1\n[strings]\n1 x\n", 3, "double quotes"},
      {"VORLANEX-RESOURCES 1\n[strings]\n1 \"a\"\n\n1 \"b\"\n", 5, "twice"},
      {"VORLANEX-RESOURCES 1\n[dialog 5]\ncontrol 1 BUTTON \"OK\" 1 2 3\n", 3, "control"},
      {"VORLANEX-RESOURCES 1\n[dialog 5]\nsize wide 10\n", 3, "number"},
      {"VORLANEX-RESOURCES 1\n[dialog 0]\n", 2, "range"},
      {"VORLANEX-RESOURCES 1\n[icon 1]\ndata AA!A\n", 3, "base64"},
      {"VORLANEX-RESOURCES 1\n[icon 1]\n# nothing\n[icon 2]\ndata AA==\n", 2, "without file or data"},
      {"VORLANEX-RESOURCES 1\n[bitmap 1]\nfile missing.bmp\n", 3, "cannot read"},
      {"VORLANEX-RESOURCES 1\n[bitmap 1]\nfile /etc/hostname\n", 3, "relative"},
      {"VORLANEX-RESOURCES 1\n[icon 1]\ndata AA==\n[resource ICON 1]\ndata AA==\n", 4, "twice"},
      {"VORLANEX-RESOURCES 1\n[resource DIALOG 1]\ndata AA==\n", 2, "[dialog]"},
  };
  for (const auto& c : cases) {
    diagnostics_.clear();
    Write("bad.dll", c.text);
    SetLastError(0);
    HMODULE h = LoadLibraryW(win::ToUtf16(dir_ + "/bad.dll").c_str());
    EXPECT_EQ(h, nullptr) << c.text;
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT) << c.text;
    std::string where = dir_ + "/bad.dll, line " + std::to_string(c.line) + ":";
    EXPECT_NE(diagnostics_.find(where), std::string::npos) << c.text << "\n" << diagnostics_;
    EXPECT_NE(diagnostics_.find(c.what), std::string::npos) << c.text << "\n" << diagnostics_;
  }
}
