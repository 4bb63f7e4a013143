#pragma once
// Files and programs for the triangulation tests and benchmarks: a temporary folder that removes
// itself, programs run from an argument vector with a time limit, and the mold-like test part made
// by scripts/make_test_part.py.

#include <string>
#include <vector>

namespace meshtest {

// A new folder under the system's temporary folder, removed with everything in it when the object
// goes.
class CTempFolder {
 public:
  CTempFolder();
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;
  ~CTempFolder();
  const std::string& Path() const { return mPath; }
  // The path of a file in the folder.
  std::string File(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

// Runs the program args[0] with the arguments (no shell); its standard output goes to output when
// given. The exit code, or -1 when it could not start, was killed or ran longer than the limit (it
// is then killed).
int RunProgram(const std::vector<std::string>& args, std::string* output, int timeoutSeconds = 600);

// Writes the mold-like test part with about that many triangles as a binary STL; false with the
// reason in error when the generator fails.
bool MakeTestPart(int triangles, const std::string& path, std::string& error);

// The system's Python, which the tests use for their second readers and writers.
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace meshtest
