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

#include "post/engine/run/toolpath_file.h"

// The code under which MOVE MACHINE reports its position after its move.
constexpr int32_t simulation_move_machine_code = 72;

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
