#pragma once
// Operations of the machine, 5-axis and simulation layers that statements and blocks reach. The
// layer that provides an operation installs it at the start of a run; each may be absent:
// DEFINE_MACHINE then fails with error 1143, the others only evaluate and trace.

#include <cstdint>

struct machine_operations {
  int32_t (*define_machine)(int32_t style, int32_t axis_a, int32_t axis_b) = nullptr;  // 1 or 0
  int32_t (*move_machine)(double x, double y, double z, double alpha, double beta) = nullptr;
  int32_t (*calc_workplane_ucs)(int32_t mode, double alpha, double beta) = nullptr;
  int32_t (*calc_virtual_angles)(int32_t rotation_matrix) = nullptr;
  // Installs the output frame (rotation by rows, then the origin).
  void (*install_output_frame)(const double frame[12]) = nullptr;
  void (*simulation_comment)(const char* text) = nullptr;
  // Before a motion block when M5_CHECK_LIMITS is set: 1 to go on.
  int32_t (*check_machine_limits)(int32_t code) = nullptr;
  // Before a block when AXIS_NUM is above 3, outside connection moves and stepped rotary moves.
  int32_t (*five_axis_values)(int32_t code) = nullptr;
  // After every block when the machine simulation is on.
  void (*simulation_block)(int32_t code, int32_t qualifier) = nullptr;
  // True while a connection move or a stepped rotary move runs its blocks.
  bool (*inside_connection)() = nullptr;
  // The machine zero was read again (M5_USE_MACH): the simulation takes up the new offset.
  void (*machine_zero_changed)() = nullptr;
};
// The current session's operations.
machine_operations& machine_ops();
