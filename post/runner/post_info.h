#pragma once
// What the frame learns of the loaded post and toolpath from the engine.

#include <cstdint>
#include <string>

struct KVO2PostInfo {
  std::string title;           // KVO_TITLE of the post
  int32_t blockCount = 0;      // toolpath records
  bool simulation = false;     // the post writes machine-simulation output
  std::string simulationName;  // MACH_SIM_NAME
  double origin[3] = {0, 0, 0};
};

KVO2PostInfo ReadPostInfo();
