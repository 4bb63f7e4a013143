#pragma once
// Folder and file helpers shared by the document storage, the zipper and the dump files: making
// the missing folders of a path, removing a folder tree or the files of one base name, replacing
// a file by another, and the checkpoint folders of the work area.
//
// Checkpoint folders are direct sub-folders "CHK0001" ... "CHK9999" of the work area (registry
// value "WrkArea"); documents live in their "DataFiles" folder, dumps in "DumpFiles". Path tests
// fold case and take '/' and '\' alike.

namespace KorFileOperations {

// True when every folder of path exists or was made. The path must be absolute ('/' or two
// separators first, or a drive letter and ':'). Without pathIsFolder the last part is a file name
// and is not made.
bool VerifyDir(const char16_t* path, bool pathIsFolder);
// Deletes folder and everything in it; nothing is reported.
void RecursiveRemoveDir(const char16_t* folder);
// Deletes every file in folder named as filePath's base name with any or no extension. The base
// name is matched literally, never as a pattern.
void RemoveFileKin(const char16_t* folder, const char16_t* filePath);
// Moves source onto target, the old target going to backup when one is named. True when target
// now holds the source. A failure leaves target as it was.
bool ReplaceFileW(const char16_t* source, const char16_t* target, const char16_t* backup);
// Writes the first free checkpoint path into out (room for 260 characters) and returns its
// number; 0 when all are taken or there is no work area.
unsigned MakeCheckpointName(char16_t* out);
// path lies in a checkpoint folder of the work area, under its sub-folder sub.
bool IsCheckpointPath(const char16_t* path, const char16_t* sub);
bool IsCheckpointDataDir(const char16_t* path);
bool IsCheckpointDumpDir(const char16_t* path);
// No document ("*.nbr") in the checkpoint's "DataFiles" folder.
bool IsCheckpointEmpty(const char16_t* checkpointFolder);
// The running program is the main application.
bool IsVorlanexProcess();

}  // namespace KorFileOperations
