#include "platform/win/dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/win/diag.h"
#include "platform/win/errors.h"
#include "platform/win/paths.h"
#include "platform/win/text.h"

namespace {

struct DialogState {
  std::mutex mutex;
  std::deque<win::DialogAnswer> answers;
  std::vector<win::DialogCall> calls;
};

DialogState& State() {
  static DialogState* state = new DialogState;  // used from static destructors too
  return *state;
}

thread_local DWORD t_commDlgError = 0;

// Records the call and takes the next queued answer, if any.
std::optional<win::DialogAnswer> Route(const win::DialogCall& call) {
  DialogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.push_back(call);
  if (s.answers.empty()) return std::nullopt;
  win::DialogAnswer a = std::move(s.answers.front());
  s.answers.pop_front();
  return a;
}

std::u16string Text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

const char16_t* KindName(win::DialogKind kind) {
  switch (kind) {
    case win::DialogKind::MessageBox: return u"message box";
    case win::DialogKind::OpenFile: return u"open-file dialog";
    case win::DialogKind::SaveFile: return u"save-file dialog";
    case win::DialogKind::BrowseFolder: return u"folder browser";
  }
  return u"dialog";
}

void ReportUnanswered(const win::DialogCall& call, std::u16string_view result) {
  win::Diagnostic(win::Format(u"%s \"%s\": \"%s\" answered with %s (no answer queued)", KindName(call.kind),
                              call.caption.c_str(), call.text.c_str(), std::u16string(result).c_str()));
}

// The filter's strings joined with '|', up to the double zero.
std::u16string JoinFilter(LPCWSTR filter) {
  std::u16string out;
  if (!filter) return out;
  for (LPCWSTR p = filter; *p; p += wcslen(p) + 1) {
    if (!out.empty()) out += u'|';
    out += p;
  }
  return out;
}

BOOL FileDialog(LPOPENFILENAMEW ofn, win::DialogKind kind) {
  t_commDlgError = 0;
  if (!ofn || ofn->lStructSize < sizeof(OPENFILENAMEW)) {
    t_commDlgError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    t_commDlgError = CDERR_INITIALIZATION;
    return FALSE;
  }
  win::DialogCall call;
  call.kind = kind;
  call.text = Text(ofn->lpstrFile);
  call.caption = Text(ofn->lpstrTitle);
  call.type = ofn->Flags;
  call.filter = JoinFilter(ofn->lpstrFilter);
  call.initialDir = Text(ofn->lpstrInitialDir);
  call.defaultExt = Text(ofn->lpstrDefExt);
  call.filterIndex = ofn->nFilterIndex;
  std::optional<win::DialogAnswer> answer = Route(call);
  if (!answer) ReportUnanswered(call, u"cancel");
  if (!answer || !answer->path) return FALSE;

  std::u16string path = *answer->path;
  if (win::PathExtension(path).empty() && ofn->lpstrDefExt && *ofn->lpstrDefExt) path += u"." + Text(ofn->lpstrDefExt);
  if (path.size() + 1 > ofn->nMaxFile) {
    // As Windows does: the size needed goes into the first two bytes of the buffer.
    t_commDlgError = FNERR_BUFFERTOOSMALL;
    if (ofn->nMaxFile >= 1) ofn->lpstrFile[0] = static_cast<char16_t>(std::min<size_t>(path.size() + 1, 0xFFFF));
    return FALSE;
  }
  path.copy(ofn->lpstrFile, path.size());
  ofn->lpstrFile[path.size()] = 0;
  std::u16string_view name = win::PathFileName(path);
  ofn->nFileOffset = static_cast<WORD>(path.size() - name.size());
  size_t dot = name.rfind(u'.');
  ofn->nFileExtension = static_cast<WORD>(dot == std::u16string_view::npos ? path.size() : ofn->nFileOffset + dot + 1);
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > name.size()) {
    name.copy(ofn->lpstrFileTitle, name.size());
    ofn->lpstrFileTitle[name.size()] = 0;
  }
  if (answer->filterIndex) ofn->nFilterIndex = answer->filterIndex;
  return TRUE;
}

// The buttons of a message box type, left to right.
std::vector<int> Buttons(UINT type) {
  std::vector<int> b;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: b = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: b = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: b = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: b = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: b = {IDRETRY, IDCANCEL}; break;
    case MB_CANCELTRYCONTINUE: b = {IDCANCEL, IDTRYAGAIN, IDCONTINUE}; break;
    default: b = {IDOK}; break;
  }
  if (type & MB_HELP) b.push_back(IDHELP);
  return b;
}

constexpr BYTE kPathMagic[4] = {'K', 'P', 'T', 'H'};
constexpr size_t kItemHeader = sizeof(USHORT) + sizeof(kPathMagic);

}  // namespace

namespace win {

void PushDialogAnswer(DialogAnswer answer) {
  DialogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.answers.push_back(std::move(answer));
}

std::vector<DialogCall> DialogCalls() {
  DialogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls;
}

void ResetDialogs() {
  DialogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.answers.clear();
  s.calls.clear();
}

int DefaultMessageBoxButton(UINT type) {
  std::vector<int> b = Buttons(type);
  size_t index = (type & MB_DEFMASK) >> 8;
  return index < b.size() ? b[index] : b[0];
}

// Layout: one item {cb, "KPTH", the path in UTF-16 with its zero}, then the terminating cb of 0.
PIDLIST_ABSOLUTE MakePathIdList(std::u16string_view path) {
  size_t item = kItemHeader + (path.size() + 1) * sizeof(char16_t);
  if (item > 0xFFFF) return nullptr;
  auto* bytes = static_cast<BYTE*>(std::calloc(1, item + sizeof(USHORT)));
  if (!bytes) return nullptr;
  USHORT cb = static_cast<USHORT>(item);
  std::memcpy(bytes, &cb, sizeof cb);
  std::memcpy(bytes + sizeof cb, kPathMagic, sizeof kPathMagic);
  std::memcpy(bytes + kItemHeader, path.data(), path.size() * sizeof(char16_t));
  return reinterpret_cast<PIDLIST_ABSOLUTE>(bytes);
}

std::optional<std::u16string> PathFromIdList(PCIDLIST_ABSOLUTE pidl) {
  if (!pidl) return std::nullopt;
  const auto* bytes = reinterpret_cast<const BYTE*>(pidl);
  USHORT cb;
  std::memcpy(&cb, bytes, sizeof cb);
  if (cb < kItemHeader + sizeof(char16_t) || (cb - kItemHeader) % sizeof(char16_t) != 0 ||
      std::memcmp(bytes + sizeof cb, kPathMagic, sizeof kPathMagic) != 0)
    return std::nullopt;
  std::u16string path((cb - kItemHeader) / sizeof(char16_t) - 1, u'\0');
  std::memcpy(path.data(), bytes + kItemHeader, path.size() * sizeof(char16_t));
  return path;
}

}  // namespace win

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  win::DialogCall call;
  call.kind = win::DialogKind::MessageBox;
  call.text = Text(text);
  call.caption = caption ? Text(caption) : u"Error";  // Windows' caption when none is given
  call.type = type;
  std::optional<win::DialogAnswer> answer = Route(call);
  if (answer && answer->button) return answer->button;
  int button = win::DefaultMessageBoxButton(type);
  if (!answer) ReportUnanswered(call, win::Format(u"button %d", button));
  return button;
}

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return FileDialog(ofn, win::DialogKind::OpenFile); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return FileDialog(ofn, win::DialogKind::SaveFile); }
DWORD CommDlgExtendedError() { return t_commDlgError; }

void ILFree(LPITEMIDLIST pidl) { std::free(pidl); }

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path) {
  if (!path) return FALSE;
  path[0] = 0;
  std::optional<std::u16string> p = win::PathFromIdList(pidl);
  if (!p || p->size() >= MAX_PATH) return FALSE;
  p->copy(path, p->size());
  path[p->size()] = 0;
  return TRUE;
}

// The selection callback is not called: with no window there is nothing it could set up.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) {
  if (!info) return nullptr;
  win::DialogCall call;
  call.kind = win::DialogKind::BrowseFolder;
  call.caption = Text(info->lpszTitle);
  call.type = info->ulFlags;
  if (auto root = win::PathFromIdList(info->pidlRoot)) call.initialDir = *root;
  std::optional<win::DialogAnswer> answer = Route(call);
  if (!answer) ReportUnanswered(call, u"cancel");
  if (!answer || !answer->path) return nullptr;
  if (info->pszDisplayName) {
    std::u16string_view name = win::PathFileName(*answer->path);
    if (name.size() >= MAX_PATH) name = name.substr(0, MAX_PATH - 1);
    name.copy(info->pszDisplayName, name.size());
    info->pszDisplayName[name.size()] = 0;
  }
  return win::MakePathIdList(*answer->path);
}
