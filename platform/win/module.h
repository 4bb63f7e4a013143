#pragma once
// Modules: code libraries and resource modules behind one HMODULE type.
//
// A code library is a shared object, found by ONE loader that resolves names only to paths
// under win::InstallDir(): a name without a folder is looked for in the install folder and its
// "lib" sub-folder, "name.dll" (or "name", which means "name.dll") also as "libname.so"; a
// relative path is taken from the install folder; an absolute path must lie inside it. Names
// containing ".." are refused (ERROR_ACCESS_DENIED), so is a code library outside the install
// folder; what cannot be found is ERROR_MOD_NOT_FOUND. Each refusal and failure is reported
// through win::Diagnostic. File names match without case, as on Windows.
//
// A file whose first line is the resource format line (resources.h) loads as a resource module
// wherever it lies, since it holds no code: the same handle for the same file (its canonical path)
// while it is loaded, counted by LoadLibraryW / FreeLibrary. Resource module handles are tagged
// (low bits 10), so they never equal a code library's handle.

#include <memory>

#include "platform/win/resources.h"
#include "platform/win/types.h"

// void(*)() rather than Windows's INT_PTR(*)(): the compiler lets it be cast to any function
// type without a -Wcast-function-type warning.
using FARPROC = void (*)();

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;

HMODULE LoadLibraryW(LPCWSTR name);
// With the data-file or image-resource flags only a resource file loads (a code library is
// ERROR_BAD_FORMAT, it is never run); other flags are accepted and change nothing.
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// Null: the program. Otherwise an already loaded module, by name or path; nothing is loaded and no
// count changes.
HMODULE GetModuleHandleW(LPCWSTR name);
// The module's full path (the program's for null). A path that does not fit is cut to size - 1
// characters and terminated; the result is then `size`, with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// By name only; ordinals are not supported.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

namespace win {
// The resources behind a module: a resource module's file, or for null (and the program's own
// handle) the file given to SetProcessResourceFile. Null, with `error` set, otherwise.
std::shared_ptr<const ResourceFile> ResourceFileOf(HMODULE module, DWORD& error);
bool IsResourceModule(HMODULE module);
}  // namespace win
