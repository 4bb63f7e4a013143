#include "post/engine/run/motion_segments.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "post/engine/fiveaxis/rotary_solutions.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/motion.h"
#include "post/engine/run/run_control.h"

namespace {

bool on(int32_t variable) { return get_int(variable) != 0; }

// A motion the machine makes at rapid: its qualifier says so, the feed is negative or LIN_MOV
// holds the rapid code.
bool is_rapid_record(record_ref record, int32_t qualifier, bool feed_negative) {
  return qualifier == 3 || qualifier == 5 || feed_negative || rapid_motion_record(record);
}

// One entry of a motion record: its solutions, position and direction.
bool make_entry(record_ref record, const record_field* fields, bool rapid, block_rotary_record& entry) {
  entry = block_rotary_record{};
  entry.block = record;
  entry.rapid = rapid ? 1 : 0;
  entry.solution = 1;
  entry.action = '-';
  fields_point(fields, SV_X_CURPOS, motion_walk().position, entry.position);
  double zero[3] = {0, 0, 0};
  fields_point(fields, SV_I_CURPOS, zero, entry.direction);
  if (vec_length(entry.direction) < 1e-9)
    default_direction(entry.direction);
  else
    vec_normalize(entry.direction);
  rotary_solution solution;
  const double* position = on(SV_M5_CHECK_LIMITS) ? entry.position : nullptr;
  if (!solve_rotary_angles(entry.direction, position, solution)) {
    no_solution(entry.direction);
    return false;
  }
  entry.alpha_1 = solution.alpha_1;
  entry.beta_1 = solution.beta_1;
  entry.alpha_2 = solution.alpha_2;
  entry.beta_2 = solution.beta_2;
  std::memcpy(entry.states, solution.states, 4);
  return true;
}

record_ref skip_subroutine_body(record_ref record) {
  for (const subroutine_node* sub = tp_index().first_subroutine; sub; sub = sub->next)
    if (sub->begin == record && sub->end) return sub->end;
  return record;
}

// The record after a rapid, FEED records passed: a feed LINEAR MOTION?
bool feed_motion_follows(record_ref record, record_ref end, bool feed_negative) {
  for (record_ref next = next_record(record); next && next != end; next = next_record(next)) {
    int32_t code = record_code(next);
    if (code == BLOCK_FEED) continue;
    if (code != BLOCK_LINEAR_MOTION) return false;
    record_field fields[max_record_fields];
    int32_t c = 0, q = 0;
    if (!read_reference_fields(next, fields, &c, &q)) return false;
    return !is_rapid_record(next, q, feed_negative);
  }
  return false;
}

bool feed_sign_of(record_ref record, bool current) {
  record_field fields[max_record_fields];
  int32_t code = 0, qualifier = 0;
  int32_t block_num = engine().last_block_num;
  bool read = read_record(record, fields, &code, &qualifier) != nullptr;
  engine().last_block_num = block_num;
  if (!read) return current;
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i)
    if (fields[i].variable == SV_MCH_FEED && fields[i].set && !fields[i].is_text) return fields[i].number < 0;
  return current;
}

// The one solution of a procedure of at most 3 axes: that of the origin frame's Z axis. 1, or 0
// after message 1166.
int32_t fixed_solution(double direction[3], rotary_solution& solution) {
  default_direction(direction);
  if (solve_rotary_angles(direction, nullptr, solution)) return 1;
  no_solution(direction);
  return 0;
}

// An entry of 3 axes with the fixed solution; its position is the record's (fields, when given)
// or the tool's, and becomes the tool's.
void fixed_entry(record_ref record, const record_field* fields, const rotary_solution& fixed,
                 const double direction[3], double position[3], block_rotary_record& entry) {
  entry = block_rotary_record{};
  entry.block = record;
  entry.solution = 1;
  entry.action = '-';
  entry.alpha_1 = fixed.alpha_1;
  entry.beta_1 = fixed.beta_1;
  entry.alpha_2 = fixed.alpha_2;
  entry.beta_2 = fixed.beta_2;
  std::memcpy(entry.states, fixed.states, 4);
  vec_copy(entry.position, position);
  if (fields) fields_point(fields, SV_X_CURPOS, position, entry.position);
  vec_copy(position, entry.position);
  vec_copy(entry.direction, direction);
}

// Two tool axes along the same line.
bool parallel_axes(const double a[3], const double b[3]) {
  double c[3];
  vec_cross(c, a, b);
  return vec_length(c) <= 1e-6;
}

}  // namespace

bool read_reference_fields(record_ref record, record_field* fields, int32_t* code, int32_t* qualifier) {
  int32_t block_num = engine().last_block_num;
  bool read = read_record(record, fields, code, qualifier) != nullptr;
  engine().last_block_num = block_num;
  if (!read) return false;
  adjust_motion_positions(*code, fields);
  return true;
}

void fields_point(const record_field* fields, int32_t first, const double fallback[3], double out[3]) {
  for (int32_t k = 0; k < 3; ++k) out[k] = fallback[k];
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i) {
    int32_t v = fields[i].variable;
    if (v >= first && v < first + 3 && fields[i].set && !fields[i].is_text) out[v - first] = fields[i].number;
  }
}

double field_number(const record_field* fields, int32_t variable, double fallback) {
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i)
    if (fields[i].variable == variable && fields[i].set && !fields[i].is_text) return fields[i].number;
  return fallback;
}

// The origin frame's Z axis: the tool direction of a record that gives none.
void default_direction(double d[3]) {
  const frame_value& origin = block_state().origin;
  for (int32_t k = 0; k < 3; ++k) d[k] = origin.m[k * 3 + 2];
}

int32_t no_solution(const double d[3]) {
  return runtime_error(
      format_message(message_text(MSG_NO_ROTARY_SOLUTION), "fff", d[0], d[1], d[2]).c_str());
}

bool procedure_named(const char* name) { return equal_nocase(get_text(SV_PROC_NAME, 0), name); }

bool ends_walk(int32_t code) { return code == BLOCK_END_OF_PROC || code == BLOCK_BEGINNING_OF_PROC; }

// Gathers the next segment from `from` up to the procedure's end: 1, or 0 after an error. With
// at most 3 axes the segment is the longest run of motions of one kind, linear (arcs and
// subroutine calls count as linear) or drill cycles, and every motion holds the one solution of
// the origin frame's Z axis.
int32_t gather(record_ref from, record_ref proc_end, segment& s) {
  s.clear();
  bool feed_negative = engine().feed_negative;
  bool mw_5x = procedure_named("MW_5X"), cleanup = procedure_named("CLEANUP");
  int32_t axes = get_int(SV_AXIS_NUM);
  bool three_axes = axes <= 3;
  double fixed_direction[3] = {0, 0, 1};
  rotary_solution fixed{};
  if (three_axes && !fixed_solution(fixed_direction, fixed)) return 0;
  // The rapids of the run after the machining that have joined, and the last one's tool axis.
  int32_t rapids_taken = 0;
  double previous_rapid[3] = {0, 0, 1};
  // The tool's position before each motion of 3 axes: where an arc or a call starts.
  double position[3];
  vec_copy(position, block_state().current_position);
  record_ref record = from;
  for (; record && record != proc_end; record = next_record(record)) {
    int32_t code = record_code(record);
    if (ends_walk(code)) break;
    if (code == BLOCK_BEGINNING_OF_SUB) {
      record = skip_subroutine_body(record);
      continue;
    }
    if (code == BLOCK_FEED) feed_negative = feed_sign_of(record, feed_negative);
    bool motion = code == BLOCK_LINEAR_MOTION || code == BLOCK_CYCLE || code == BLOCK_CIRCULAR_MOTION ||
                  (three_axes && code == BLOCK_SUBROUTINE_CALL);
    if (!motion) {
      (s.kind == 0 ? s.leading : s.records).push_back(record);
      if (s.kind != 0) s.entry_of.push_back(-1);
      continue;
    }
    int32_t kind = code == BLOCK_CYCLE ? BLOCK_CYCLE : BLOCK_LINEAR_MOTION;
    if (s.kind != 0 && kind != s.kind) break;
    s.kind = kind;
    if (code == BLOCK_CIRCULAR_MOTION && !three_axes) {
      s.records.push_back(record);
      s.entry_of.push_back(-1);
      continue;
    }
    record_field fields[max_record_fields];
    int32_t c = 0, qualifier = 0;
    bool located = code == BLOCK_LINEAR_MOTION || code == BLOCK_CYCLE;
    if (located && !read_reference_fields(record, fields, &c, &qualifier)) return 0;
    if (code == BLOCK_CYCLE && (qualifier == 1 || qualifier == 5)) {
      s.records.push_back(record);
      s.entry_of.push_back(-1);
      record = next_record(record);
      break;
    }
    bool rapid = code == BLOCK_LINEAR_MOTION && is_rapid_record(record, qualifier, feed_negative);
    block_rotary_record entry;
    if (three_axes) {
      // An arc or a call is reached where the tool is before it.
      fixed_entry(record, located ? fields : nullptr, fixed, fixed_direction, position, entry);
    } else {
      if (!make_entry(record, fields, rapid, entry)) return 0;
      // A rapid of a cleanup that tilts the tool is part of the machining.
      if (rapid && cleanup && entry.direction[2] != 0 && entry.direction[2] != 1) rapid = false;
    }
    entry.rapid = rapid ? 1 : 0;
    if (s.first_feed < 0) {
      if (!rapid) s.first_feed = static_cast<int32_t>(s.entries.size());
    } else if (rapid && !three_axes) {
      bool joins = (on(SV_INTERNAL_5X_RAPID) && mw_5x) || (cleanup && axes > 3);
      if (!joins) {
        // A rapid that a feed motion follows approaches the next segment: it is left out.
        if (feed_motion_follows(record, proc_end, feed_negative)) break;
        // A run of rapids after the machining of an MW_5X procedure: its first rapid joins; each
        // further one joins while it keeps the previous rapid's tool axis and fewer than (index
        // of the first feed entry - 1) rapids of the run have joined. The first that breaks
        // either is left out and ends the segment; the look after the segment's end below takes
        // up to three more, and the rapids after those approach the next segment.
        if (mw_5x) {
          if (rapids_taken > 0 && (!parallel_axes(entry.direction, previous_rapid) ||
                                   rapids_taken >= s.first_feed - 1))
            break;
          ++rapids_taken;
          vec_copy(previous_rapid, entry.direction);
        }
      }
    }
    if (!rapid) rapids_taken = 0;
    s.entry_of.push_back(static_cast<int32_t>(s.entries.size()));
    s.records.push_back(record);
    s.entries.push_back(entry);
  }
  // Rapids that lead out of the procedure into a connection procedure join the segment, and so
  // do up to three rapids after the end of an MW_5X procedure's segment.
  if ((run().next_is_connection || mw_5x) && record && record != proc_end) {
    for (int32_t looked = 0; looked < 3 && record && record != proc_end; ++looked) {
      int32_t code = record_code(record);
      if (code == BLOCK_FEED) {
        s.records.push_back(record);
        s.entry_of.push_back(-1);
        record = next_record(record);
        continue;
      }
      if (code != BLOCK_LINEAR_MOTION) break;
      record_field fields[max_record_fields];
      int32_t c = 0, qualifier = 0;
      if (!read_reference_fields(record, fields, &c, &qualifier) || !is_rapid_record(record, qualifier, feed_negative))
        break;
      block_rotary_record entry;
      if (three_axes)
        fixed_entry(record, fields, fixed, fixed_direction, position, entry);
      else if (!make_entry(record, fields, true, entry))
        return 0;
      entry.rapid = 1;
      s.entry_of.push_back(static_cast<int32_t>(s.entries.size()));
      s.records.push_back(record);
      s.entries.push_back(entry);
      record = next_record(record);
    }
  }
  s.end = record;
  if (run().connection_procedure && !s.entries.empty() && s.first_feed < 0) s.first_feed = 0;
  s.found = !s.entries.empty() && s.first_feed >= 0;
  return 1;
}
