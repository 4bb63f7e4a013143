#pragma once
// Subroutines and transformed procedures at run time. A subroutine of the toolpath (its body
// between BEGINNING OF SUB and END OF SUB, called by SUBROUTINE CALL records) is either kept,
// its body written once into the subroutine output and each call written as a SUBROUTINE CALL
// block, or expanded, its body run in place of every call with each motion moved to the call's
// layer. A transformed copy of a procedure is either run in full in the copy's frame, or, with
// TRANSF_MODE, its source is written once as a transformation subroutine and every copy as a
// call between two HOME SHIFT blocks.
//
// The motion walk of a procedure follows a call into its body and back through subroutine_entry
// and subroutine_next_record; the run hands the subroutine records to the handlers below and
// calls the procedure hooks at the points of a procedure's run.

#include <cstdint>
#include <deque>
#include <map>

#include "post/engine/run/toolpath_file.h"

struct post_context;

constexpr int32_t MSG_NO_SUBROUTINE = 1169;
constexpr int32_t MSG_MORE_THAN_3_AXES = 1204;
constexpr int32_t MSG_LAYER_UP_AND_SIDEWAYS = 1205;
constexpr int32_t MSG_TRANSFORMATION_NUMBER_CLASH = 1206;
constexpr int32_t MSG_NOT_A_PURE_SHIFT = 1210;
// Internal error (message 1106): a subroutine called from inside a subroutine body being read.
constexpr int32_t subroutine_error_nested_call = 41;

// What a run keeps of one subroutine body besides its node: where the body started, in the
// variables' coordinates and as a record position of the reference frame, and where a
// transformation subroutine ended.
struct body_state {
  double start[3] = {0, 0, 0};
  double reference_start[3] = {0, 0, 0};
  double reference_displacement[3] = {0, 0, 0};
  double reference_end[3] = {0, 0, 0};
  bool read_once = false;
};

struct subroutine_run {
  subroutine_node* current = nullptr;
  subroutine_node* caller = nullptr;     // a transformation subroutine that called a plain one
  subroutine_node* last_left = nullptr;  // by a SUBROUTINE RETURN record
  subroutine_node* reading = nullptr;    // the body being read
  bool reading_again = false;
  record_ref return_point = nullptr;
  record_ref entering = nullptr;  // the BEGINNING OF SUB the walk goes into next
  record_ref jump = nullptr;      // where the walk goes on after the record just run
  // Layers of the expansion.
  double first_layer = 0;
  double current_layer = 0;
  bool first_motion = true;
  double last_position[3] = {0, 0, 0};
  double last_written_z = 0;
  // Transformation subroutines.
  bool numbered = false;
  int32_t last_number = 0;
  int32_t highest_number = 0;  // the largest subroutine number given so far
  double total_shift[3] = {0, 0, 0};
  subroutine_node* open_transformation = nullptr;
};

// What the subroutine handling keeps through a run (a session holds it).
struct subroutine_run_state {
  subroutine_run run;
  std::map<const subroutine_node*, body_state> bodies;
  // Transformation subroutines made during the run (stable addresses), by source procedure.
  std::deque<subroutine_node> transformation_subs;
  std::map<const procedure_node*, subroutine_node*> source_subs;
};

// Run start (the run's state is fresh): the subroutine numbers the run gives follow the highest of
// the toolpath's.
void start_subroutines();

// PROC FIRST POINT: whether the procedure's subroutines are expanded (SUBS_CTRL_BYPLANE against
// the class of the procedure's tool axis; always for more than 3 axes). Sets run().subroutines_expanded.
void decide_subroutine_expansion();

// Record handlers (BEGINNING OF SUB, END OF SUB, SUBROUTINE CALL, SUBROUTINE RETURN): 1, or 0 to
// stop the run.
int32_t handle_beginning_of_sub(post_context* context, record_ref record, record_field* fields);
int32_t handle_end_of_sub(post_context* context, record_ref record, record_field* fields);
int32_t handle_subroutine_call(post_context* context, record_ref record, record_field* fields);
int32_t handle_subroutine_return();

// Walking a procedure's records: whether a BEGINNING OF SUB record is entered by a call (else the
// walk steps over its body), and the record to read after one (the jump of a call or of the end
// of a body, else the next record).
bool subroutine_entry(record_ref begin);
record_ref subroutine_next_record(record_ref executed);
// A body is being read (kept or expanded), or a transformation subroutine is open: the NC file is
// not cut there.
bool subroutine_output_active();
// The record being read belongs to a body read once already (its records count once).
bool reading_body_again();

// The Z of a motion record inside a layered expansion, before its positions are adjusted: 1, or
// 0 after run-time error 1205.
int32_t adjust_layer(post_context* context, int32_t code, record_field* fields);

// Transformed procedures.
// Run-list kind 4: the transformation's names and its PROC TRANS block. 1, or 0.
int32_t run_transformation_procedure(post_context* context, const run_entry& entry);
// Whether a procedure entry runs in subroutine mode (TRANSF_MODE on, at most 3 axes, the source
// or a copy that is a pure shift); prints message 1210 for a copy that is no pure shift.
bool transformation_subroutine_mode(const run_entry& entry);
// The shift that carries the source onto a copy, in the reference frame.
void copy_reference_shift(const run_entry& entry, double shift[3]);
// A copy written in full: its frame from the source's origin carried by the transformations.
void set_copy_frame(const run_entry& entry);
// At the procedure's first segment in subroutine mode: opens the source's transformation
// subroutine (1), or, for a copy whose source has one, writes the call (2: the procedure ends
// here). 0 after a failure.
int32_t start_transformation_subroutine(post_context* context, const run_entry& entry);
// At the procedure's end: closes an open transformation subroutine and writes its call. 1, or 0.
int32_t end_transformation_subroutine(post_context* context, const run_entry& entry);
