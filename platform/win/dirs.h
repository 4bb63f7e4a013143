#pragma once
// The fixed locations of the process. Each can be moved by an environment variable, so tests run
// in folders of their own:
//   KOR_DATA_DIR      per-user data        (default $XDG_DATA_HOME/Vorlanex, ~/.local/share/Vorlanex)
//   KOR_CONFIG_DIR    per-user settings    (default $XDG_CONFIG_HOME/Vorlanex, ~/.config/Vorlanex)
//   KOR_REGISTRY_DIR  registry hive files  (default <config>/registry)
//   KOR_WORK_DIR      work area            (default <data>/work)
//   KOR_TEMP_DIR      temporary files      (default $TMPDIR, /tmp)
//   KOR_INSTALL_DIR   installed files      (default the folder of the running program)
// Nothing here creates a folder. Paths carry no trailing separator.

#include <string>

namespace win {
std::u16string HomeDir();
std::u16string UserDataDir();
std::u16string UserConfigDir();
std::u16string RegistryDir();
std::u16string WorkDir();
std::u16string TempDir();
std::u16string InstallDir();
// The running program's full path (/proc/self/exe).
std::u16string ExecutablePath();
}  // namespace win
