#pragma once
// The index of the loaded toolpath: the toolpath buffer with every record's text, the toolpaths,
// procedures and subroutines filed from those records while loading, and, before each run, the
// records in force for each procedure and the run list, the flat order in which a run executes
// toolpaths, procedures and transformed copies. It also keeps the tool usage and UCS lists that a
// run fills. Nodes come from the toolpath pool and are freed with it as a whole.

#include <cstdint>
#include <vector>

#include "post/engine/language/memory_pool.h"

// A record reference is the text of the record in the toolpath buffer, from its '/' on.
using record_ref = const char*;

struct tool_change_node {
  record_ref record;
  tool_change_node* next;
};

struct procedure_node;
struct run_entry;

struct reference_node {
  procedure_node* procedure;
  reference_node* next;
};

struct procedure_node {
  record_ref begin;  // BEGINNING OF PROC
  record_ref end;    // END OF PROC, or where the next part starts
  tool_change_node* first_tool_change;
  tool_change_node* last_tool_change;
  int32_t tool_change_after_motion;
  int32_t part_number;  // 0 for the procedure itself, 2, 3, ... for its parts
  record_ref axis_change;
  int32_t axis_count;
  record_ref origin;
  record_ref feed;
  record_ref coolant;
  record_ref spin;
  record_ref start;  // where execution starts
  tool_change_node* next_tool;
  int32_t proc_uid;
  int32_t prc_refid;
  int32_t prc_inactv;
  int32_t referenced;
  int32_t transformed;
  record_ref transformation;  // PROC TRANS
  int32_t array;
  int32_t copies;
  reference_node* first_reference;
  reference_node* last_reference;
  int32_t reference_count;  // run entries of one repetition of the references
  procedure_node* next;
  // Where the leading records are looked for: the begin record, or the start found for a part.
  record_ref leading;
  run_entry* run_link;  // per run
};

struct toolpath_node {
  record_ref begin;  // BEGINNING OF TLPATH
  record_ref end;    // END OF TOOLPATH
  procedure_node* first_procedure;
  procedure_node* last_procedure;
  toolpath_node* next;
};

// The motion state a subroutine body leaves behind.
enum subroutine_motion_kind : int32_t { SUB_MOTION_OTHER = 0, SUB_MOTION_LINEAR = 1, SUB_MOTION_CIRCULAR = 2, SUB_MOTION_CYCLE = 3 };

struct subroutine_node {
  int32_t identity;  // 1, 2, ... in file order
  record_ref begin;  // BEGINNING OF SUB
  record_ref end;    // END OF SUB
  int32_t use_count;
  // Per run.
  int32_t output_number;
  int32_t body_not_written;
  int32_t called_again;
  int32_t transformation;
  double end_position[3];
  double displacement[3];
  double feed_time;
  double air_time;
  double end_feed;
  char end_motion_code[264];
  int32_t end_motion_kind;
  subroutine_node* next;
};

enum run_entry_kind : int32_t {
  RUN_END = 0,
  RUN_TOOLPATH_START = 1,
  RUN_TOOLPATH_END = 2,
  RUN_PROCEDURE = 3,
  RUN_TRANSFORMED = 4,
};

struct run_entry {
  int32_t kind;
  procedure_node* procedure;
  toolpath_node* toolpath;
  int32_t array;  // the transformation of a kind-4 entry
  int32_t x_count;
  int32_t y_count;
  int32_t tool_changes_here;
  int32_t origin_changes_here;
  tool_change_node* next_group_tool;  // the tool of the run of equal tools that follows
  run_entry* parent;                  // the transformed entry that repeats this one
  int32_t previous_was_copy;
  int32_t copy_x;
  int32_t copy_y;
};

constexpr int32_t tool_label_size = 257;
constexpr int32_t ucs_name_size = 257;

struct tool_node {
  int32_t tool_number;
  record_ref first_use;  // its first TOOL CHANGE of the run
  int32_t ordinal;       // 1, 2, ... in order of first use
  int32_t procedure_count;
  char labels[tool_label_size];
  double feed_time;
  int32_t first_use_flag;
  tool_node* next;
};

struct ucs_node {
  int32_t id;  // the caller's id; -1 for an unnamed UCS
  int32_t number;
  char name[ucs_name_size];
  double frame[12];  // rotation by rows, then the origin
  ucs_node* next;
};

// The loaded toolpath (a session holds it).
struct toolpath_index {
  // The records, each ended by a zero byte, one after the other in file order.
  char* buffer = nullptr;
  size_t capacity = 0;
  size_t used = 0;
  bool loaded = false;
  memory_pool pool;

  toolpath_node* first_toolpath = nullptr;
  toolpath_node* last_toolpath = nullptr;
  subroutine_node* first_subroutine = nullptr;
  subroutine_node* last_subroutine = nullptr;
  int32_t next_subroutine_identity = 1;
  record_ref pending_axis_change = nullptr;

  record_ref beginning_of_tape = nullptr;
  record_ref end_of_tape = nullptr;
  record_ref first_feeds[2] = {nullptr, nullptr};

  int32_t toolpath_count = 0;
  int32_t procedure_count = 0;
  int32_t transformed_copies = 0;
  int32_t has_transformations = 0;
  int32_t record_count = 0;
  int32_t subroutine_record_count = 0;
  int32_t max_procedure_motions = 0;
  int32_t max_procedure_sub_calls = 0;
  int32_t max_subroutine_length = 0;

  // Work arrays of the run, work_entries entries each (the 5-axis segment entries and the two plan
  // buffers); the 5-axis planner gives their entry sizes.
  void* rotary_records = nullptr;
  void* plan_buffers[2] = {nullptr, nullptr};
  int32_t work_entries = 0;

  std::vector<run_entry> run_list;

  tool_node* first_tool = nullptr;
  tool_node* last_tool = nullptr;
  ucs_node* ucs_list = nullptr;  // the newest first
  // The feed time of the current procedure so far, kept by the run control.
  double running_feed_time = 0;
};

// The current session's.
toolpath_index& tp_index();

// Filing while loading; each returns 1, or 0 after reporting its message.
int32_t add_toolpath_node(record_ref begin);
int32_t add_procedure_node(record_ref begin);
int32_t add_tool_change(record_ref record, int32_t motion_before);
int32_t add_transformation(record_ref record);
int32_t add_reference(record_ref record);
int32_t add_subroutine_node(record_ref begin);
procedure_node* find_procedure(int32_t prc_refid);

// After loading: one procedure part per tool where a procedure changes tools.
int32_t split_procedures();
// Before each run.
void resolve_procedure_records();
int32_t build_run_list();
void reset_index_for_run();

// Releases the toolpath buffer, the work arrays and the pool, and clears the index.
void free_toolpath_index();
// Clears the index without freeing anything (engine start).
void clear_toolpath_index();

// Tool usage during a run.
int32_t use_tool(record_ref tool_change);
// Counts the finished procedure for the current tool; label is the procedure's identifier for the
// tool's list, or null when the report settings ask for none.
void add_tool_usage(double feed_time, const char* label);
double tool_feed_time();

// The number of a UCS: an existing one with the same frame (and, for a named UCS, the same id and
// name), else a new one. An unnamed UCS (id -1) takes its name into `name`.
int32_t register_ucs(const double frame[12], int32_t id, char* name);

// The block code of a record; -1 when it has none.
int32_t record_code(record_ref record);
// The record after or before one in the buffer, or null.
record_ref next_record(record_ref record);
record_ref previous_record(record_ref record);
