#pragma once
// Post run control: run_post runs the current post over the loaded toolpath, from STARTUP through
// BEGINNING OF TAPE, the run list toolpath by toolpath and procedure by procedure, END OF TAPE and
// END OF FILE to POST SCRIPT, and dispatches each toolpath record to its handler.

#include <cstdint>

#include "post/engine/run/toolpath_index.h"

struct interaction_item;
struct post_context;
class post_session;

constexpr int32_t run_name_size = 260;

// What a host learns of the current post and toolpath before or after a run.
struct run_info {
  char title[run_name_size];
  int32_t record_count;
  int32_t simulation;
  char simulation_name[run_name_size];
  double machine_offset[3];
};

// Runs the current post over the loaded toolpath. items: interaction values ended by kind 0 (may be
// null); output_name: 260 bytes, in and out. Tolerance above 0.1 counts as 0.1. 1 when the run
// ended normally, 0 when it failed or was stopped (POST SCRIPT then runs as "stopped").
int32_t run_post(const interaction_item* items, char* output_name, const char* setup_template,
                 const char* tools_template, double tolerance, int32_t report_only);
int32_t get_run_info(run_info* info);

// Asks the session's run to stop at its next record, from any thread; run_post clears it at start.
void request_run_stop(post_session& session);

// Runs one toolpath record through its handler: 1, or 0 to stop the run.
int32_t execute_toolpath_record(post_context* context, record_ref record);

// Run state that the other run layers read (a session holds it; fresh at every run start).
struct run_state {
  int32_t procedure_counter = 0;
  int32_t progress_counter = 0;
  int32_t progress_interval = 1;
  bool report_only = false;
  bool stopped = false;          // the progress hook or a stop request ended the run
  double tolerance = 0.01;       // the arc tolerance of the simulation file
  bool arc_fitting = false;      // of the current procedure
  bool subroutines_expanded = false;
  bool subroutine_mode = false;  // the current procedure runs as a subroutine
  bool tool_change_run = false;  // the procedure's TOOL CHANGE record ran
  bool moved_to_safe = false;    // a move to the safe position happened since
  bool connection_procedure = false;
  bool next_is_connection = false;
  int32_t multitool_part = 0;    // ordinal of a further tool part, 0 otherwise
  procedure_node* procedure = nullptr;
  run_entry* entry = nullptr;
  char procedure_identifier[260] = {};
};
// The current session's.
run_state& run();
