#include "post/runner/post_info.h"

#include "post/engine/run/run_control.h"

KVO2PostInfo ReadPostInfo() {
  KVO2PostInfo info;
  run_info run{};
  if (!get_run_info(&run)) return info;
  info.title = run.title;
  info.blockCount = run.record_count;
  info.simulation = run.simulation != 0;
  info.simulationName = run.simulation_name;
  for (int i = 0; i < 3; ++i) info.origin[i] = run.machine_offset[i];
  return info;
}
