#pragma once
// Machine-simulation export: with the post's simulation switch (definition parameter 149) a run
// writes NAME.sim, the simulator's command file of operations, tools with holders and every
// machine motion (MW_ lines), and NAME.asc, a coloured polyline of the toolpath for a preview.
// Subroutine bodies are recorded and replayed at their calls, arcs and drill cycles are written
// as plain motions. Both files end their lines with CR LF.
//
// Callers: the block executor calls simulation_block after every block (installed in
// machine_ops() by reset_simulation_export), the SIM_COMMENT statement simulation_comment; the
// CIRCULAR MOTION and CYCLE handlers, the safe move and the 5-axis connections call the drawing
// functions below directly. A failed run calls close_simulation_files.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "post/engine/run/toolpath_file.h"

// The code under which MOVE MACHINE reports its position after its move.
constexpr int32_t simulation_move_machine_code = 72;

// The five preview colours, by setting.
enum colour_setting : int32_t { COLOUR_NONE = -1, COLOUR_FEED, COLOUR_MAXFEED, COLOUR_RAPID, COLOUR_CYCLE, COLOUR_CONNECT };
// Texts last printed for the G-code echo.
enum echo_field : int32_t { ECHO_L, ECHO_F, ECHO_A, ECHO_B, ECHO_X, ECHO_Y, ECHO_Z, ECHO_EXTRA1, ECHO_FIELDS = ECHO_EXTRA1 + 9 };

struct recorded_motion {
  double point[3];
  int32_t feed;
  int32_t block;
  bool rapid;
};
struct recorded_point {
  double point[3];
  int32_t kind;
};

// The motions and preview points of one recorded body, kept by kind and number so that a call
// replays its own body.
struct recording {
  std::vector<recorded_motion> motions;
  std::vector<recorded_point> points;
  bool called = false;  // the values of the first call are taken
  double first_layer = 0;
  double axis[3] = {0, 0, 1};
  double a = 0, b = 0;
};

// An operation header stored while a transformation subroutine is recorded.
struct stored_header {
  bool present = false;
  std::string comment;
  std::string tool_lines;
  std::string holder_groups;
  std::string shape_lines;
};

// What the simulation export keeps (a session holds it).
struct simulation_writer_state {
  bool open = false;
  FILE* sim = nullptr;
  FILE* asc = nullptr;
  int32_t operation_counter = 0;
  bool operation_open = false;
  bool tool_change_note = false;
  std::string last_motion;
  std::vector<std::string> pending;
  std::string echo_last[ECHO_FIELDS];
  double zero_offset[3] = {0, 0, 0};
  bool zero_in_use = false;
  double unit_scale = 1;
  double replay_shift[3] = {0, 0, 0};
  double last_simulated[3] = {0, 0, 0};
  // Preview.
  double last_point[3] = {0, 0, 0};
  double last_axis[3] = {0, 0, 1};
  int32_t last_colour = COLOUR_NONE;
  std::string colours[5];
  bool arc_record_drawn = false;
  // Recording.
  std::map<std::pair<bool, int32_t>, recording> recordings;
  std::vector<std::pair<bool, recording*>> active;  // innermost last; true for a transformation
  stored_header header;
};


// Run start: closes files a previous run left open and installs the after-block and comment
// hooks.
void reset_simulation_export();
// After a block of code + qualifier index (the post's switch is read here).
void simulation_block(int32_t code, int32_t qualifier);
// SIM_COMMENT with its evaluated text.
void simulation_comment(const char* text);
// Before the BEGINNING OF PROC block: the open operation ends.
void simulation_end_operation();
// Ends the open operation, closes both files and releases the buffers (END OF FILE, or a run that
// failed).
void close_simulation_files();
bool simulation_files_open();
// Both files closed as they stand (the session ends).
void release_simulation_files();

// A CIRCULAR MOTION record, its fields in the reference frame, drawn into the preview before it is
// processed (start: the record position before it); done when it has been run.
void simulation_preview_arc(const double start[3], record_field* fields, const double origin_frame[12]);
void simulation_preview_arc_done();
// A drill cycle after its block: its moves as motion lines and preview lines.
void simulation_cycle();
// The safe move: a rapid to X_CURPOS ... with the comment "safe pos. AXES".
void simulation_safe_move(const char* axes);
// A connection to a target record position with its tool axis (preview only).
void simulation_preview_connection(const double target[3], const double axis[3]);
// The machine zero of the machine definition was read again.
void simulation_reread_machine_zero();
