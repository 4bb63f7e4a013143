#pragma once
// Resource libraries. A module's texts, dialogs and pictures for a language are kept in a text
// resource file, never in code. LoadLibraryW (module.h) gives a resource module for any file whose
// first line is the format line below, whatever the file is called ("widgetres.dll" included);
// the functions here read resources from such a module. A null module means the program's own
// resources: a resource file registered with win::SetProcessResourceFile.
//
// The file is UTF-8 text:
//
//   VORLANEX-RESOURCES 1
//   # A line whose first non-blank character is '#' is a comment; blank lines are ignored.
//
//   [strings]
//   101 "Open"
//   102 "Two lines:\n\t\"indented\""
//
//   [dialog 200]                      # or a name: [dialog IDD_SETTINGS]
//   caption "Settings"
//   size 220 140                      # width and height in dialog units
//   style 0x80C80000                  # optional
//   control 1 BUTTON "OK" 50 120 50 14
//   control -1 STATIC "Name:" 7 7 40 8
//   control 1001 EDIT "" 50 7 160 12 0x50810080     # optional style after the rectangle
//
//   [icon 300]
//   file pictures/app.ico             # relative to this file's folder
//   [bitmap 400]
//   data Qk0+AAAAAAAAAD4AAAAoAAAA...  # base64; several data lines are joined
//   [resource RCDATA 500]             # raw bytes of a type (a number, a standard name such as
//   data SGVsbG8=                     # RCDATA, HTML, MANIFEST, or any other name) and an id
//   [resource "MY TYPE" CONFIG]
//   file config.bin
//
// Tokens are separated by blanks. A text token is written in double quotes with the escapes
// \n \t \r \\ \"; a name or number may be written without. Numbers are decimal or 0x hex. Ids of
// strings are 0..65535; other resources have an id 1..65535 or a name (names compare without case;
// "#123" is the id 123). A type and id are unique in a file; the whole file is checked when it is
// loaded, and any fault fails the load with ERROR_BAD_FORMAT and a win::Diagnostic line giving the
// file and line.
//
// What FindResourceW gives: RT_STRING blocks as the 16 length-prefixed UTF-16 strings of a table
// block (block n holds ids 16(n-1) .. 16n-1); RT_ICON, RT_BITMAP and raw types their bytes as
// written; RT_DIALOG the win::DialogTemplate object itself (LockResource points at it).

#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

// MAKEINTRESOURCE ids: a pointer-sized value below 0x10000 is an id, anything else a name.
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
inline LPWSTR MAKEINTRESOURCEW(uintptr_t id) { return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id))); }
inline LPWSTR MAKEINTRESOURCE(uintptr_t id) { return MAKEINTRESOURCEW(id); }

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

namespace win {

struct DialogControl {
  int32_t id = 0;            // -1 for controls nobody addresses
  std::u16string className;  // BUTTON, EDIT, STATIC, ... or a registered class name
  std::u16string text;
  int32_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD style = 0;           // 0: the class's usual style
};

struct DialogTemplate {
  UINT id = 0;               // 0 when the dialog has a name
  std::u16string name;       // upper case; empty when it has an id
  std::u16string caption;
  int32_t cx = 0, cy = 0;
  DWORD style = 0;
  std::vector<DialogControl> controls;
};

// What an HICON or HBITMAP from LoadIconW / LoadImageW carries.
struct ImageObject {
  UINT type = IMAGE_BITMAP;  // IMAGE_BITMAP or IMAGE_ICON
  std::u16string path;       // the picture's file when it came from one, else empty
  std::vector<uint8_t> bytes;
  int32_t cx = 0, cy = 0;    // the size asked for (0: the picture's own)
};

// A parsed resource file. Immutable once loaded; modules share it.
struct ResourceEntry;
class ResourceFile {
 public:
  ~ResourceFile();
  // True when the file starts with the format line (any version).
  static bool HasFormatLine(const std::string& path);
  // Parses a whole file. On failure returns null with the Win32 error in `error`
  // (ERROR_BAD_FORMAT for a fault in the text, reported through win::Diagnostic).
  static std::shared_ptr<ResourceFile> Load(const std::string& path, DWORD& error);

  const std::u16string& Path() const { return path_; }
  const std::u16string* FindString(UINT id) const;
  bool HasStrings() const;
  // Null with the last error set to ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
  const ResourceEntry* Find(LPCWSTR type, LPCWSTR name) const;
  bool Owns(const void* entry) const;

  struct Data;  // the parsed content, private to resources.cpp

 private:
  ResourceFile() = default;
  std::u16string path_;
  std::unique_ptr<Data> data_;
};

// A dialog of a module (null: the program's resources) by id or MAKEINTRESOURCE / name.
const DialogTemplate* FindDialogTemplate(HMODULE module, LPCWSTR name);
const DialogTemplate* FindDialogTemplate(HMODULE module, UINT id);
// A string of a module's table; empty, with the last error set, when there is none.
std::u16string LoadResourceString(HMODULE module, UINT id);
// The object behind an HICON / HBITMAP, or null for an unknown or destroyed handle.
std::shared_ptr<const ImageObject> ImageFromHandle(HANDLE image);
// A new handle for an image, as image lists hand out their icons; DestroyIcon frees it.
HANDLE MakeImageHandle(std::shared_ptr<const ImageObject> image);
// Releases an image from LoadImageW (the GDI layer's DeleteObject calls it for bitmaps).
BOOL DestroyImage(HANDLE image);

// Makes a resource file the program's own resources, used where a null module is passed; an
// empty path drops them. FALSE, with the last error set, when the file does not load as resources.
BOOL SetProcessResourceFile(std::u16string_view path);

}  // namespace win

// With max 0, *buffer receives a read-only pointer to the text (not null-terminated on Windows,
// terminated here) and the result is its length.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int max);
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);

HICON LoadIconW(HINSTANCE module, LPCWSTR name);
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
BOOL DestroyIcon(HICON icon);
