#pragma once
// Segment gathering of the motion walk: from a record up to the procedure's end, the longest run
// of motions of one kind (linear or drill cycles) with every record's rotary solutions, position
// and tool direction in the reference frame, the records before the first motion, and what the
// planner and the connection need to know of it (its first feed motion, where the next gathering
// starts). Reading ahead for it changes nothing the run shows.

#include <cstdint>
#include <vector>

#include "post/engine/fiveaxis/planning.h"
#include "post/engine/run/toolpath_file.h"

struct segment {
  std::vector<block_rotary_record> entries;
  std::vector<record_ref> records;   // every record from the first motion on
  std::vector<int32_t> entry_of;     // per record: its entry, or -1
  std::vector<record_ref> leading;   // records before the first motion
  int32_t kind = 0;
  int32_t first_feed = -1;
  record_ref end = nullptr;          // where the next gathering starts
  bool found = false;

  // Empty again, keeping the room of its lists for the next segment.
  void clear() {
    entries.clear();
    records.clear();
    entry_of.clear();
    leading.clear();
    kind = 0;
    first_feed = -1;
    end = nullptr;
    found = false;
  }
};

// Gathers the next segment from `from` up to the procedure's end: 1, or 0 after an error. With
// at most 3 axes the segment is the longest run of motions of one kind, linear (arcs and
// subroutine calls count as linear) or drill cycles, and every motion holds the one solution of
// the origin frame's Z axis.
int32_t gather(record_ref from, record_ref proc_end, segment& s);

// A record's fields read and carried into the reference frame, without touching the run.
bool read_reference_fields(record_ref record, record_field* fields, int32_t* code, int32_t* qualifier);
// The point of three fields from `first` (a field without a number keeps the fallback's).
void fields_point(const record_field* fields, int32_t first, const double fallback[3], double out[3]);
// The number of a field, or the fallback when the record has none.
double field_number(const record_field* fields, int32_t variable, double fallback);
// The origin frame's Z axis: the tool direction of a record that gives none.
void default_direction(double d[3]);
// Run-time error 1166 for a tool direction without a rotary solution: 0.
int32_t no_solution(const double d[3]);
// PROC_NAME is the name (without case).
bool procedure_named(const char* name);
// END OF PROC and BEGINNING OF PROC end the walk of a procedure.
bool ends_walk(int32_t code);
