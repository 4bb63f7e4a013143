#include "platform/win/dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/win/text.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::u16string Clean(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return win::ToUtf16(p);
}

std::string HomeDirA() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  std::vector<char> buf(16384);
  passwd pw;
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir) return result->pw_dir;
  return "/tmp";
}

std::u16string FromEnvOr(const char* var, const std::u16string& fallback) {
  std::string v = Env(var);
  return v.empty() ? fallback : Clean(v);
}

}  // namespace

namespace win {

std::u16string HomeDir() { return Clean(HomeDirA()); }

std::u16string UserDataDir() {
  std::string xdg = Env("XDG_DATA_HOME");
  std::u16string def = xdg.empty() ? Clean(HomeDirA() + "/.local/share/Vorlanex") : Clean(xdg + "/Vorlanex");
  return FromEnvOr("KOR_DATA_DIR", def);
}

std::u16string UserConfigDir() {
  std::string xdg = Env("XDG_CONFIG_HOME");
  std::u16string def = xdg.empty() ? Clean(HomeDirA() + "/.config/Vorlanex") : Clean(xdg + "/Vorlanex");
  return FromEnvOr("KOR_CONFIG_DIR", def);
}

std::u16string RegistryDir() { return FromEnvOr("KOR_REGISTRY_DIR", UserConfigDir() + u"/registry"); }

std::u16string WorkDir() { return FromEnvOr("KOR_WORK_DIR", UserDataDir() + u"/work"); }

std::u16string TempDir() {
  std::string tmp = Env("TMPDIR");
  return FromEnvOr("KOR_TEMP_DIR", tmp.empty() ? u"/tmp" : Clean(tmp));
}

std::u16string ExecutablePath() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return ToUtf16(std::string(buf.data(), static_cast<size_t>(n)));
}

std::u16string InstallDir() {
  std::u16string exe = ExecutablePath();
  size_t slash = exe.rfind(u'/');
  std::u16string def = slash == std::u16string::npos ? u"." : (slash == 0 ? u"/" : exe.substr(0, slash));
  return FromEnvOr("KOR_INSTALL_DIR", def);
}

}  // namespace win
