#pragma once
// INI profile files ("[section]" lines, "key=value" lines, ';' comments). Section and key names
// compare without case. Files are read as UTF-8, or UTF-16LE when they start with its byte-order
// mark, and written back in the encoding and line ending they came with (new files: UTF-8, LF).
// Every write rewrites the whole file into a temporary file in the same folder and renames it
// into place while holding an exclusive flock on the file, so concurrent writers, in this process
// or another, lose nothing and a reader never sees half a file.
//
// Paths may use '\' or '/'. A bare file name (no folder) stands for the Windows folder on the
// original platform; here it names a file in the user's settings folder (win::UserConfigDir()).
// A null file name means "win.ini" there.
//
// List results (section names, key names, section lines) are strings each ending in a null, with
// one more null after the last; when the buffer is too small, the list is cut, ends in two nulls
// and the result is the buffer size minus two.

#include "platform/win/types.h"

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName);
// lines: "key=value" strings, each null-terminated, the list ending in an extra null; they
// replace the section's whole contents. A null list deletes the section.
BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName);
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName);
