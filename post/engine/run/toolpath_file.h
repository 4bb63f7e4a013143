#pragma once
// The toolpath record file NAME.KVO2: a version line "027..." and then records, each from a line
// that begins with '/' to the next one. A record is "/code/qualifier," and one field per entry of
// the block code's field list, each ended by ','. Loading keeps every record's text in the toolpath
// buffer and files it into the toolpath index; a run reads a record's fields into field values.

#include <cstddef>
#include <cstdint>
#include <string>

#include "post/engine/run/toolpath_index.h"

// Messages of the toolpath reader.
constexpr int32_t MSG_TOOLPATH_NOT_OPENED = 1107;
constexpr int32_t MSG_TOOLPATH_VERSION = 1109;
constexpr int32_t MSG_TOOLPATH_DATA = 1110;

constexpr int32_t default_toolpath_buffer_size = 50000000;
// A record is collected in a buffer of this size before it is filed; a longer one is refused.
constexpr int32_t record_collect_size = 19984;
// Lines are read in pieces of at most this many characters.
constexpr int32_t toolpath_piece_length = 199;
constexpr int32_t record_text_size = 264;
// Field values of one record: the longest field list and its closing entry.
constexpr int32_t max_record_fields = 128;
// The largest size of a number in a record. The engine takes 32-bit integers from records (block
// and tool numbers, counts, planes, cycle and subroutine numbers), and no coordinate, feed or
// angle of a machine comes near it; a larger number is a record error.
constexpr double max_record_number = 2147483647.0;

// The value of one field (or a marker of the field list) of a record.
struct record_field {
  int32_t variable;  // system variable, a marker (200001 ...), or -1 closing the list
  int32_t set;       // 0 for an empty field
  int32_t is_text;
  double number;
  char text[record_text_size];
};

// What the loader counts while records are filed.
struct loader_state {
  bool procedure_open = false;
  bool procedure_had_motion = false;
  int32_t procedure_motions = 0;
  int32_t procedure_sub_calls = 0;
  bool in_subroutine = false;
  int32_t subroutine_length = 0;
};

// What a session keeps of loading toolpaths: the counts of the file being loaded, the unit
// factor of record lengths and the entry sizes of the run's work arrays.
struct toolpath_loading {
  loader_state counts;
  double unit_factor = 1.0;
  size_t work_entry_sizes[2] = {0, 0};
};

// Loads NAME.KVO2 from the toolpath directory into the toolpath buffer and index; buffer_size 0 or
// less takes the default. 1, or 0 with no toolpath loaded (message reported).
int32_t load_toolpath_file(const char* name, int32_t buffer_size);
bool toolpath_loaded();
// Files one record given from its '/': 1, or 0 (message reported). A record whose block code and
// qualifier are no row of the block table, or with a numeric field that holds no number or one
// beyond max_record_number, is a record error (message 1110 with its line when read from a file).
int32_t add_toolpath_record(const char* text);

// The integer in the record's field of the variable: its leading digits, 0 when empty or signed.
int32_t get_record_field(record_ref record, int32_t variable, int32_t block_code);
// Where the field of the variable begins in the record, or null when the record has none.
const char* find_record_field(record_ref record, int32_t variable, int32_t block_code);
// A record whose LIN_MOV field holds the rapid code 1 (LINEAR MOTION records only).
bool rapid_motion_record(record_ref record);
// Reads every field of the record into `fields` (max_record_fields entries, ended by -1): the
// position after the last field; null (message 1110) when the text does not begin with '/' or a
// choice code is unknown (that field keeps its raw text).
const char* read_record(const char* record, record_field* fields, int32_t* block_code, int32_t* qualifier);
// The field values of a block run with no record: BLOCK_NUM alone, not set.
void empty_record(record_field* fields);

// Lengths read from records are multiplied by this (1 until the run sets it).
void set_unit_factor(double factor);
double unit_factor();
// The text a one-character choice code stands for in a field of the variable: false when the code
// is not one of the variable's.
bool choice_code_text(int32_t variable, const char* code, std::string& text);

// Field arrays. find_field: the field of a variable, or null (also for a null list).
record_field* find_field(record_field* fields, int32_t variable);
void get_fields(const record_field* fields, int32_t variable, int32_t count, double* values);
const char* field_text(const record_field* fields, int32_t variable);
void set_fields(record_field* fields, int32_t variable, int32_t count, const double* values);
// Three consecutive system variables from the first: a point (with the axis reversals) or a
// direction.
void set_point_vars(int32_t first, const double point[3]);
void get_point_vars(int32_t first, double point[3]);
void set_vector_vars(int32_t first, const double vector[3]);
void get_vector_vars(int32_t first, double vector[3]);
// Entry sizes of the three work arrays taken at load (0: not taken); the 5-axis planner sets them.
void set_work_entry_sizes(size_t rotary_record, size_t plan_entry);
