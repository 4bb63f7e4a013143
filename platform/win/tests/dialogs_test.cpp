#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/diag.h"
#include "platform/win/dialogs.h"
#include "platform/win/text.h"

namespace {

// Collects what the platform reports instead of showing it.
struct DiagnosticLog {
  std::vector<std::u16string> lines;
  win::DiagnosticSink previous;
  DiagnosticLog() {
    win::ResetDialogs();
    previous = win::SetDiagnosticSink([this](std::u16string_view t) { lines.emplace_back(t); });
  }
  ~DiagnosticLog() {
    win::SetDiagnosticSink(previous);
    win::ResetDialogs();
  }
};

OPENFILENAMEW MakeOfn(char16_t* file, DWORD maxFile) {
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = maxFile;
  return ofn;
}

}  // namespace

TEST(Dialogs, MessageBoxDefaultsFollowButtonSet) {
  DiagnosticLog log;
  struct Case { UINT type; int want; } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL | MB_DEFBUTTON3, IDRETRY},  // no third button: the first one
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_OK | MB_HELP | MB_DEFBUTTON2, IDHELP},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"Save changes?", u"Doc", c.type), c.want) << c.type;
  ASSERT_EQ(log.lines.size(), std::size(cases));
  EXPECT_NE(log.lines[0].find(u"Save changes?"), std::u16string::npos);
}

TEST(Dialogs, ScriptAnswersInOrderAndRecordsCalls) {
  DiagnosticLog log;
  win::PushDialogAnswer(win::DialogAnswer::Button(IDNO));
  win::PushDialogAnswer(win::DialogAnswer::Cancel());
  EXPECT_EQ(MessageBoxW(nullptr, u"first", u"Cap", MB_YESNO | MB_ICONWARNING), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"second", nullptr, MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"third", u"Cap", MB_OKCANCEL), IDOK);  // script used up
  EXPECT_EQ(log.lines.size(), 1u);

  auto calls = win::DialogCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].text, u"first");
  EXPECT_EQ(calls[0].caption, u"Cap");
  EXPECT_EQ(calls[0].type, MB_YESNO | MB_ICONWARNING);
  EXPECT_EQ(calls[1].caption, u"Error");
  EXPECT_EQ(calls[2].text, u"third");
}

TEST(Dialogs, FileDialogsTakePathOrCancel) {
  DiagnosticLog log;
  char16_t file[MAX_PATH] = u"draft";
  OPENFILENAMEW ofn = MakeOfn(file, MAX_PATH);
  ofn.lpstrFilter = u"Catalog templates (*.exl)\0*.exl\0All files\0*.*\0";
  ofn.lpstrTitle = u"Export";
  ofn.lpstrInitialDir = u"/data";
  ofn.lpstrDefExt = u"exl";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  ofn.nFilterIndex = 1;

  // Unanswered: cancel, reported, buffer as it was.
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(std::u16string(file), u"draft");
  EXPECT_EQ(log.lines.size(), 1u);

  win::PushDialogAnswer(win::DialogAnswer::Path(u"/data/out/catalog", 2));
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"/data/out/catalog.exl");  // default extension added
  EXPECT_EQ(std::u16string(file + ofn.nFileOffset), u"catalog.exl");
  EXPECT_EQ(std::u16string(file + ofn.nFileExtension), u"exl");
  EXPECT_EQ(ofn.nFilterIndex, 2u);

  win::PushDialogAnswer(win::DialogAnswer::Cancel());
  EXPECT_FALSE(GetOpenFileNameW(&ofn));

  auto calls = win::DialogCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, win::DialogKind::SaveFile);
  EXPECT_EQ(calls[0].text, u"draft");
  EXPECT_EQ(calls[0].caption, u"Export");
  EXPECT_EQ(calls[0].filter, u"Catalog templates (*.exl)|*.exl|All files|*.*");
  EXPECT_EQ(calls[0].initialDir, u"/data");
  EXPECT_EQ(calls[0].type, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  EXPECT_EQ(calls[2].kind, win::DialogKind::OpenFile);
}

TEST(Dialogs, FileDialogBufferTooSmall) {
  DiagnosticLog log;
  std::vector<char16_t> file(8, u'\0');  // exact size, so an overrun would be caught
  OPENFILENAMEW ofn = MakeOfn(file.data(), 8);
  win::PushDialogAnswer(win::DialogAnswer::Path(u"/a/much/longer/path.txt"));
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(file[0], 24);  // the size needed, with the zero

  ofn.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST(Dialogs, BrowseForFolderGivesAnIdList) {
  DiagnosticLog log;
  char16_t name[MAX_PATH];
  BROWSEINFOW bi{};
  bi.lpszTitle = u"Choose a location";
  bi.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_RETURNONLYFSDIRS;
  bi.pszDisplayName = name;
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);

  win::PushDialogAnswer(win::DialogAnswer::Path(u"/projects/Mold A"));
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  ASSERT_NE(pidl, nullptr);
  EXPECT_EQ(std::u16string(name), u"Mold A");
  char16_t path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListW(pidl, path));
  EXPECT_EQ(std::u16string(path), u"/projects/Mold A");
  ILFree(pidl);

  auto calls = win::DialogCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].caption, u"Choose a location");
  EXPECT_EQ(calls[1].type, bi.ulFlags);

  // A path too long for a MAX_PATH buffer, and a list that is not ours, give FALSE.
  PIDLIST_ABSOLUTE longList = win::MakePathIdList(std::u16string(300, u'p'));
  EXPECT_FALSE(SHGetPathFromIDListW(longList, path));
  EXPECT_EQ(path[0], 0);
  ILFree(longList);
  const BYTE foreign[] = {6, 0, 'X', 'Y', 'Z', 'W', 0, 0};
  EXPECT_FALSE(SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(foreign), path));
}
