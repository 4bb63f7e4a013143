#pragma once
// Starting the product's machine simulator on a run's simulation file, and the two helpers that
// find the product: its program folder (from the shell's open command of its documents) and its
// version (from the program file's version block).

#include <string>
#include <vector>

#include "platform/win/process.h"

class CKVO2InfoManager;

inline constexpr char16_t kProductOpenCommandKey[] = u"VorlanexV Document 5.0\\shell\\open\\command";
inline constexpr char16_t kProductProgram[] = u"VorlanexV.exe";

// The product's program folder without a trailing separator, or empty.
std::u16string GetProductFolder();
// The product version as three characters ("9.0"), or empty. The version block is the program
// file's VERSION resource 1, lines of "query=value".
std::u16string GetProductVersion();
// HKEY_CURRENT_USER key the simulator reads its machine from.
std::u16string SimulatorRegistryKey(const std::u16string& version);

// What a simulator start needs of the frame and the post.
struct SimulatorRequest {
  std::u16string simulationFile;  // the full output path and ".sim"
  std::u16string asciiFile;       // output folder, name, ".", extension and ".asc"
  std::u16string machineName;     // MACH_SIM_NAME; empty: the registry is not touched
  double origin[3] = {0, 0, 0};
  std::u16string partTol = u"0.05";
  std::u16string partOffset = u"0.";
};

struct SimulatorStart {
  std::vector<std::u16string> argv;  // the program and its arguments, each passed unchanged
  std::u16string registryKey;
  std::u16string machineFolder;
};

// Prepares the start: writes the machine and origin to the simulator key when it exists, copies
// the ASCII toolpath over "kortoolpath.asc" and "toolpath.asc" in the machine's folder, and builds
// the argument vector.
SimulatorStart PrepareSimulator(CKVO2InfoManager& info, const SimulatorRequest& request);
// Starts it without waiting.
win::LaunchResult LaunchSimulator(const SimulatorStart& start);
