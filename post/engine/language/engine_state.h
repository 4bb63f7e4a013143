#pragma once
// What the engine knows besides the loaded post: the current post, the four directories, the
// host's hooks of a run, the trace switches and where the run is for its messages. The layers
// above reach the run's machine through the two hooks at the end.

#include <cstdint>

struct post_context;

constexpr int32_t max_directory_length = 497;
constexpr int32_t directory_size = max_directory_length + 3;  // room for the separator added

// Hooks through which a run reaches the host; each may be absent.
using trace_hook = void (*)(const char* text);
using single_step_hook = int32_t (*)(int32_t line);
using message_output_hook = void (*)(const char* text);
using system_call_hook = int32_t (*)(const char* command);

struct engine_state {
  post_context* current_post = nullptr;
  // Each empty or ending with a separator.
  char post_dir[directory_size] = {};
  char toolpath_dir[directory_size] = {};
  char output_dir[directory_size] = {};
  char report_dir[directory_size] = {};
  char program_path[directory_size] = {};
  // The output name of the run (without extension, relative to the output directory).
  char output_name[260] = {};
  bool read_report_settings = false;

  trace_hook trace = nullptr;
  single_step_hook single_step = nullptr;
  message_output_hook message_output = nullptr;
  system_call_hook system_call = nullptr;

  // Switched by TRACE_LINENO, TRACE_TPBLOCK, TRACE_EXECUTE and TRACE_SINGLESTEP.
  bool trace_lines = false;
  bool trace_blocks = false;
  bool trace_execute = false;
  bool trace_single_step = false;

  // Where the run is, for the headers of run-time messages.
  int32_t last_block_num = 0;
  int32_t statement_line = 0;

  // The sign MCH_FEED does not keep.
  bool feed_negative = false;
  // Active rotary axes of the machine definition (A, B).
  bool machine_axis_active[2] = {false, false};
  // Called when M5_RTCP_M128 gets a new value, and with the axes of a text given to MOVE_TO_SAFE.
  void (*output_frame_switch)() = nullptr;
  int32_t (*move_to_safe)(const char* axes) = nullptr;

  // Places of LIN_MOV, X_CURPOS, Y_CURPOS, Z_CURPOS, A_CURPOS, B_CURPOS in the LINEAR MOTION
  // field list, which the connection moves fill.
  int32_t connection_fields[6] = {-1, -1, -1, -1, -1, -1};
};

// The current session's engine state.
engine_state& engine();
