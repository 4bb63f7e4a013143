#pragma once
// Message boxes, file dialogs and the folder browser. There is no screen: every call goes to one
// place that records it and answers it. Tests queue answers (win::PushDialogAnswer); each call
// takes the next one. Without a queued answer the call is reported through win::Diagnostic and
// gets the default: the default button of a message box (MB_DEFBUTTONn within its button set),
// cancel for a file or folder dialog.

#include <optional>
#include <string>
#include <vector>

#include "platform/win/types.h"

// Message box types, icons, default buttons and options.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_DEFBUTTON1 = 0x0;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFBUTTON4 = 0x300;
constexpr UINT MB_DEFMASK = 0xF00;
constexpr UINT MB_APPLMODAL = 0x0;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_HELP = 0x4000;
constexpr UINT MB_NOFOCUS = 0x8000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;
constexpr UINT MB_RIGHT = 0x80000;
constexpr UINT MB_RTLREADING = 0x100000;

// Button results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Common file dialogs.
constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_NOCHANGEDIR = 0x8;
constexpr DWORD OFN_SHOWHELP = 0x10;
constexpr DWORD OFN_ENABLEHOOK = 0x20;
constexpr DWORD OFN_NOVALIDATE = 0x100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x200;
constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x400;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD OFN_CREATEPROMPT = 0x2000;
constexpr DWORD OFN_NOREADONLYRETURN = 0x8000;
constexpr DWORD OFN_NOTESTFILECREATE = 0x10000;
constexpr DWORD OFN_EXPLORER = 0x80000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x100000;
constexpr DWORD OFN_LONGNAMES = 0x200000;
constexpr DWORD OFN_ENABLESIZING = 0x800000;
constexpr DWORD OFN_DONTADDTORECENT = 0x2000000;
constexpr DWORD OFN_FORCESHOWHIDDEN = 0x10000000;

// CommDlgExtendedError codes.
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of description and pattern, each zero-terminated, then a zero
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPWSTR lpstrFile;    // in: the initial name; out: the chosen path
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
// The reason the last file dialog of this thread returned FALSE; 0 after a cancel.
DWORD CommDlgExtendedError();

// Shell item id lists. The ones made here hold a file-system path; they are allocated with
// malloc, so ILFree and a free()-based CoTaskMemFree both release them.
#pragma pack(push, 1)
struct SHITEMID {
  USHORT cb;  // size of this item including cb
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
#pragma pack(pop)
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

void ILFree(LPITEMIDLIST pidl);
// Copies the path of an id list into a MAX_PATH buffer; FALSE (and an empty buffer) for a list
// that names no path or a path that does not fit.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path);

constexpr UINT BIF_RETURNONLYFSDIRS = 0x1;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x2;
constexpr UINT BIF_STATUSTEXT = 0x4;
constexpr UINT BIF_RETURNFSANCESTORS = 0x8;
constexpr UINT BIF_EDITBOX = 0x10;
constexpr UINT BIF_VALIDATE = 0x20;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x40;
constexpr UINT BIF_USENEWUI = 0x50;
constexpr UINT BIF_NONEWFOLDERBUTTON = 0x200;
constexpr UINT BIF_BROWSEINCLUDEFILES = 0x4000;
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;

using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFOW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;  // MAX_PATH buffer; receives the chosen folder's name
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
using LPBROWSEINFOW = BROWSEINFOW*;

// The chosen folder as an id list (free it with ILFree), or null when cancelled.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info);

namespace win {

// A new id list naming path; null when the path is too long for one item.
PIDLIST_ABSOLUTE MakePathIdList(std::u16string_view path);
// The path an id list names, if it is one of ours.
std::optional<std::u16string> PathFromIdList(PCIDLIST_ABSOLUTE pidl);

enum class DialogKind { MessageBox, OpenFile, SaveFile, BrowseFolder };

// One recorded call.
struct DialogCall {
  DialogKind kind = DialogKind::MessageBox;
  std::u16string text;        // message text; for a file dialog the initial file name
  std::u16string caption;     // caption or title
  UINT type = 0;              // MB_ flags, OFN_ flags or BIF_ flags
  std::u16string filter;      // file dialogs: the filter's strings joined with '|'
  std::u16string initialDir;  // file dialogs
  std::u16string defaultExt;  // file dialogs
  DWORD filterIndex = 0;      // file dialogs: as the caller set it
};

struct DialogAnswer {
  int button = 0;                      // message boxes: the button pressed; 0 = the default one
  std::optional<std::u16string> path;  // file and folder dialogs: the choice; none = cancel
  DWORD filterIndex = 0;               // file dialogs: the filter chosen; 0 keeps the caller's

  static DialogAnswer Button(int id) { return DialogAnswer{id, std::nullopt, 0}; }
  static DialogAnswer Path(std::u16string p, DWORD filterIndex = 0) { return DialogAnswer{0, std::move(p), filterIndex}; }
  static DialogAnswer Cancel() { return DialogAnswer{IDCANCEL, std::nullopt, 0}; }
};

// Queues the answer for a coming call (first in, first used).
void PushDialogAnswer(DialogAnswer answer);
// Every call so far, oldest first.
std::vector<DialogCall> DialogCalls();
// Forgets the queued answers and the recorded calls.
void ResetDialogs();
// The button a message box of this type gives by default.
int DefaultMessageBoxButton(UINT type);

}  // namespace win
