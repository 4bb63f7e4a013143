#pragma once
// Facts about the procedures and tools of a run, published in system variables for the post's
// blocks and the reports: the kind of each procedure and whether its UCS is new, the tool list
// with its usage, the total tool length and the kind of holder and shank, the estimated feed and
// rapid ("air") times, the extents of the motions, and the output unit factor. The block handlers
// call these rules while records run; the tool record queries of the language (FIRST_TOOL,
// NEXT_TOOL, LAST_TOOL, NEXT_PROC_TOOL) read the tool-change references kept here.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "post/engine/run/toolpath_index.h"

struct post_context;

constexpr int32_t max_ucs_names = 500;
constexpr double output_inch_factor = 0.03937007874015748;
constexpr double no_procedure_tolerance = 999999;
// The rapid speeds of the linear and rotary axes where the definition parameters give none.
constexpr double default_linear_speed = 10000;
constexpr double default_rotary_speed = 1000;

// Messages.
constexpr int32_t MSG_UNKNOWN_PROCEDURE_TYPE = 1197;

// Tool-change qualifiers given by the run.
enum tool_change_qualifier : int32_t {
  TOOL_CHANGE_PLAIN = 0,
  TOOL_CHANGE_FIRST = 1,
  TOOL_CHANGE_LAST = 2,
  TOOL_CHANGE_MULTITOOL = 3,
};

// Per-run values of a tool node (by its ordinal).
struct tool_run_values {
  double min_clearance_length;  // -1 when none
  int32_t clearance_check;      // 1 at the start
  int32_t compensation_2d3d;    // 0 at the start
  double total_length;          // TOOL_TOTAL_LENGTH at the end of its last procedure
};

// Minimum and maximum of some coordinates; empty while the minimum is above the maximum.
template <int N>
struct value_range {
  value_range() { clear(); }
  double min[N];
  double max[N];
  void clear() {
    for (int i = 0; i < N; ++i) {
      min[i] = std::numeric_limits<double>::max();
      max[i] = std::numeric_limits<double>::lowest();
    }
  }
  bool empty() const { return min[0] > max[0]; }
  void widen(int i, double value) {
    min[i] = std::min(min[i], value);
    max[i] = std::max(max[i], value);
  }
  void fold(const value_range& other) {
    for (int i = 0; i < N; ++i) {
      min[i] = std::min(min[i], other.min[i]);
      max[i] = std::max(max[i], other.max[i]);
    }
  }
};

struct time_pair {
  double feed;
  double air;
};

// Start of a run (the run's state is fresh: no UCS names, times, extents, per-tool values or
// tool-change references, no air feed or tool-change note): the procedure's running feed time
// from zero, and the language's tool queries bound to the references kept here.
void start_procedures_tools();
// The procedure state afresh and start_procedures_tools, for a start without a run.
void reset_procedures_tools();
// The rapid speeds, the rapid-as-feed switch and the rapid feed from the definition parameters
// (48 to 53, 170).
void load_machine_speeds(post_context* context);
// The output unit factor from definition parameter 177 (or PFM_UNITS of the BEGINNING OF TAPE
// record): stored in FACTOR_ and applied to the lengths of records read from now on.
void set_output_unit_factor(post_context* context);

// The four records the language's tool queries read: the first and last tool change of the run,
// the tool change of the next procedure and that of the next procedure with another tool (the
// next group). Null when there is none.
void set_tool_references(record_ref first, record_ref last);
void set_next_procedure_tool(record_ref record);
void set_next_group_tool(record_ref record);
record_ref first_tool_reference();
record_ref last_tool_reference();

// BEGINNING OF PROC, after its fields are loaded: PROC_TYPE (message 1197 for an unknown name),
// UCS_FIRST_USE and the procedure tolerance.
void derive_procedure_begin(post_context* context);
double procedure_tolerance();
// At the start of each procedure: its feed and air times from zero; FEED_TIME, AIR_TIME and
// TOTAL_TIME set from 0.
void start_procedure_times();

// The qualifier of a TOOL CHANGE record: the record's own when it has one, else first, last,
// multitool (a further tool part of a procedure) or none.
int32_t tool_change_qualifier(record_ref record, int32_t record_qualifier, bool further_tool_part);
// TOOL CHANGE, after its fields are loaded and before its block: TOOL_CHANGES + 1, the
// tool-change note, TOOL_TOTAL_LENGTH, HOLDER_YN, SHANK_TYPE and the tool-change time.
void derive_tool_change(post_context* context);
// Whether a tool change happened since the note was last cleared (the next connection reads it).
bool tool_change_noted();
void clear_tool_change_note();
double tool_total_length();
// The shank kind of bottom diameter, top diameter and tool diameter (already rounded).
const char* shank_type(double bottom, double top, double diameter);

// END OF PROC, before its block: the coolant switched off (*coolant_state, a digit, 1 = off), the
// procedure extents and times published and folded into the run's, the tool usage counted, and
// the clearance and compensation values of the report settings.
void derive_procedure_end(post_context* context, int32_t* coolant_state);
// END OF TAPE, before its block: the run extents and times, and TOOL_CNT the number of tools.
void derive_tape_end(post_context* context);
tool_run_values* tool_values(int32_t ordinal);

// Report variables that the report settings name (-1: none): the procedure identifier
// (XML_PROC_UID), the minimum clearance (XML_MIN_CLEAR_LEN), the holder limit
// (XML_LIMIT_BY_HOLDER) and the 2D/3D compensation (XML_COMP_2D_3D).
struct tool_report_variables {
  int32_t procedure_uid = -1;
  int32_t min_clearance = -1;
  int32_t limit_by_holder = -1;
  int32_t compensation_2d3d = -1;
};
void set_tool_report_variables(const tool_report_variables& variables);

// What the procedure and tool rules keep through a run (a session holds it).
struct procedures_state {
  std::vector<std::string> ucs_names;
  double tolerance = no_procedure_tolerance;

  double feed_time = 0;  // of the current procedure or subroutine body
  double air_time = 0;
  std::vector<time_pair> saved;
  double total_feed = 0;
  double total_air = 0;

  double speeds[5] = {default_linear_speed, default_linear_speed, default_linear_speed, default_rotary_speed,
                      default_rotary_speed};  // X, Y, Z, A, B
  bool rapid_as_feed = false;
  double rapid_feed = 0;
  bool air_feed = false;
  double air_feed_value = 0;

  value_range<3> procedure_xyz;
  value_range<3> procedure_frame_xyz;
  value_range<2> procedure_ab;
  value_range<3> run_xyz;
  value_range<2> run_ab;

  record_ref first_tool = nullptr;
  record_ref last_tool = nullptr;
  record_ref next_procedure_tool = nullptr;
  record_ref next_group_tool = nullptr;

  bool tool_change_note = false;
  double total_length = 0;
  std::vector<tool_run_values> tools;  // by ordinal - 1
  tool_report_variables report;
};

// Times, in minutes. A linear motion from one record position to the next (reference frame);
// rapid for the qualifiers "fast" and "fastlencomp". The caller publishes TOOL_FEED_TIME after
// the motion (publish_tool_feed_time).
void add_linear_motion_time(const double from[3], const double to[3], bool rapid);
// The rapid time between two positions (from one drill cycle to the next).
void add_rapid_time(const double from[3], const double to[3]);
void add_circular_motion_time();
void add_cycle_time();
// Air feed: rapid motions timed at a feed of the report settings (XML_AIR_FEED).
void set_air_feed_value(double feed);
void set_air_feed(bool on);
bool air_feed_on();
double air_feed_value();
// Subroutine bodies: their times start from zero and are put back when the body closes.
void push_times();
void pop_times();
void add_times(double feed_time, double air_time);
double current_feed_time();
double current_air_time();
// TOOL_FEED_TIME from the current tool's time and the procedure's (after every motion).
void publish_tool_feed_time();

// Extents. A motion point in the output frame and the same point in the procedure's frame; the
// machine zero point (MINMAX_VS_MACH) and the spindle offset at the current rotary angles
// (MINMAX_SPINDLE) of the machine definition are applied to the first.
void widen_extents(const double point[3], const double procedure_point[3]);
void widen_angle_extents(double a, double b);

// The field of a TOOL CHANGE record: 1 with the number or the text (an empty text when the record
// lacks the field); 0 when there is no record. The handler of the language's tool queries.
int32_t tool_record_value(int32_t function, int32_t variable, double* number, char* text);
