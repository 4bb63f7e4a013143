#pragma once
// Block execution with toolpath records: every block a run executes goes through run_block, which
// loads a record's fields into the system variables, derives the further variables of the block's
// kind, runs the post's block and lets the reports and simulation follow. The record handlers for
// motions, arcs, drill cycles, coolant, messages, origin changes and the tape's start call it. The
// frames and the motion state of the run are kept here.

#include <cstdint>

#include "post/engine/geometry/frames.h"
#include "post/engine/run/toolpath_file.h"

struct post_context;

// Motion state of the run (a session holds it); fresh at the start of every run.
struct block_run_state {
  frame_value reference = identity_frame();       // from X_REF ... KX_REF
  frame_value origin = identity_frame();          // the procedure UCS, relative to the reference frame
  frame_value origin_inverse = identity_frame();
  frame_value output = identity_frame();          // the machine output frame
  frame_value tool = identity_frame();
  int32_t coolant = 1;        // a digit; 1 = off
  int32_t cutcom_follow = 0;  // 0 none, 1 approach, 2 retract
  bool cycle_series = false;  // a drill cycle series is open
  bool rapid_as_feed = false; // the feed of a rapid-as-feed motion is remembered
  double remembered_feed = 0;
  int32_t message_count = 0;
  bool message_limit_told = false;
  double previous_position[3] = {0, 0, 0};
  double current_position[3] = {0, 0, 0};
  bool copy_frame_active = false;  // a transformed copy's frame is in force
  bool ucs_changed = false;        // the last ORIGIN CHANGE gave a new UCS number
  char retract_code[8] = {};       // CYC_RETR of the cycle being run
  // The cycle the previous cycle looked ahead to, with its computed points.
  record_ref lookahead_record = nullptr;
  double next_initial[3] = {0, 0, 0};
  double next_clear[3] = {0, 0, 0};
  double next_depth[3] = {0, 0, 0};
  double next_retract_height = 0;
  // The reference cycle of the series.
  double reference_position[3] = {0, 0, 0};
  double reference_axis[3] = {0, 0, 1};
  double reference_initial[3] = {0, 0, 0};
  bool cutting = false;  // the NC file is being cut (CUT_FILE)
};
// The current session's.
block_run_state& block_state();

// Loads the fields and runs the block of code + qualifier: 1 when it ran (or had nothing to do), 0
// on failure. fields may be null for a block run with no record.
int32_t run_block(post_context* context, int32_t code, int32_t qualifier, record_field* fields);

// The text of a set field ("" otherwise); the point of three fields from `first` (an empty one
// keeps the fallback's coordinate).
const char* raw_text(record_field* fields, int32_t variable);
void field_point(record_field* fields, int32_t first, const double fallback[3], double out[3]);
// Carries the points and directions of a field list through a frame; a point's empty coordinates
// are the fallback's.
void transform_fields(record_field* fields, const frame_value& frame, const double fallback[3]);

// Record handlers, chosen by the run's dispatch (drill cycles: drill_cycles.h).
int32_t handle_coolant(post_context* context, record_field* fields);
int32_t handle_linear_motion(post_context* context, int32_t qualifier, record_field* fields, bool rapid);
int32_t handle_circular_motion(post_context* context, int32_t qualifier, record_field* fields);
int32_t handle_message(post_context* context, int32_t qualifier, record_field* fields);
int32_t handle_origin_change(post_context* context, int32_t qualifier, record_field* fields);

// Before the block of a record: BEGINNING OF TAPE makes the reference frame and carries the home
// and machine positions into it; ORIGIN CHANGE sets the origin frame (unless a copy's frame is
// active); the first FEED record of the file takes its feed from the second when it has none.
void before_beginning_of_tape(record_field* fields);
void before_origin_change(record_field* fields);
void complete_first_feed(record_ref record, record_field* fields);
// A motion record's positions: tool-centre offset, then from the origin frame into the reference.
void adjust_motion_positions(int32_t code, record_field* fields);
// The reference frame at the start of a run, by REF_UCS_TYPE.
void set_start_reference_frame();
// The pieces first ... first + count - 1 of a record joined into the text variable target;
// message 1156 when the joined text is longer than 256 characters (the variable keeps its value).
void join_record_pieces(record_field* fields, int32_t target, int32_t first, int32_t count);
// The feed remembered by a rapid-as-feed motion comes back before another kind of record.
void restore_rapid_feed(int32_t code, int32_t qualifier);
