#include "post/engine/run/motion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/fiveaxis/machine_operations.h"
#include "post/engine/fiveaxis/planning.h"
#include "post/engine/fiveaxis/rotary_moves.h"
#include "post/engine/fiveaxis/virtual_angles.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/arc_fitting.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/connections.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/motion_connections.h"
#include "post/engine/run/motion_moves.h"
#include "post/engine/run/motion_segments.h"
#include "post/engine/run/output_frame.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/subroutines.h"
#include "post/engine/run/toolpath_file.h"

namespace {

constexpr int32_t reset_qualifier_alpha = 1;

constexpr int32_t reset_qualifier_beta = 2;

bool on(int32_t variable) { return get_int(variable) != 0; }

// A record of a segment of 3 axes; a subroutine call reads the body (the call itself again when
// it is kept) before the walk goes on after it.
int32_t run_with_calls(post_context* context, record_ref record) {
  if (!execute_toolpath_record(context, record)) return 0;
  record_ref after = next_record(record);
  for (record_ref next = subroutine_next_record(record); next && next != after; next = subroutine_next_record(next)) {
    if (record_code(next) == BLOCK_BEGINNING_OF_SUB) subroutine_entry(next);
    if (!execute_toolpath_record(context, next)) return 0;
  }
  return 1;
}

// Records before the segment's first record run: MESSAGE records run, FEED records give their
// feed, the motions the connection has replaced are left out. A cutter compensation or a coolant
// change still runs: leaving it out would machine the segment without it.
int32_t step_over(post_context* context, const std::vector<record_ref>& records) {
  for (record_ref record : records) {
    int32_t code = record_code(record);
    if (code == BLOCK_MESSAGE || code == BLOCK_CUTTER_COMPENSATION || code == BLOCK_COOLANT) {
      if (!execute_toolpath_record(context, record)) return 0;
    } else if (code == BLOCK_FEED) {
      record_field fields[max_record_fields];
      int32_t c = 0, q = 0;
      int32_t block_num = engine().last_block_num;
      bool read = read_record(record, fields, &c, &q) != nullptr;
      engine().last_block_num = block_num;
      if (read)
        for (int32_t i = 0; fields[i].variable != FIELD_END; ++i)
          if (fields[i].variable == SV_MCH_FEED && fields[i].set && !fields[i].is_text) set_feed(fields[i].number);
    }
  }
  return 1;
}

int32_t five_axis_values(int32_t code) {
  (void)code;
  apply_rotary_steps(engine().current_post);
  sync_output_frame();
  return 1;
}

int32_t calc_workplane_operation(int32_t mode, double alpha, double beta) { return calc_workplane(mode, alpha, beta); }

// The safe-position move of MOVE_TO_SAFE and of a tool change, on every machine: the connection
// after it starts from the safe position.
int32_t move_to_safe_hook(const char* axes) { return move_to_safe(engine().current_post, axes); }

}  // namespace

motion_state& motion_walk() { return current_session().post_run.motion; }

rotary_feed_limits compute_feed_limits() {
  rotary_feed_limits limits{get_number(SV_X5_FEED_MAX_ALPHA, 0), get_number(SV_X5_FEED_MAX_BETA, 0)};
  if (on(SV_X5_FEED_BY_TOL)) {
    const machine_definition& m = machine();
    bool tab = on(SV_M5_RTCP_TAB), head = on(SV_M5_RTCP_HEAD);
    bool limit_a = (m.style == STYLE_TABLE_TABLE && !tab) || (m.style == STYLE_HEAD_HEAD && !head) ||
                   (m.style == STYLE_TABLE_HEAD && !tab);
    bool limit_b = (m.style == STYLE_TABLE_TABLE && !tab) || (m.style == STYLE_HEAD_HEAD && !head) ||
                   (m.style == STYLE_TABLE_HEAD && !head);
    double tolerance = procedure_tolerance();
    for (int32_t which = 0; which < 2; ++which) {
      bool is_a = which == 0;
      if (!(is_a ? limit_a : limit_b)) continue;
      const rotary_axis& axis = is_a ? m.axis_a : m.axis_b;
      if (axis.code == AXIS_NONE) continue;
      // The distance of the tool point from the axis: the part point for a table axis, the tip
      // for a head axis.
      bool table = is_a ? m.style != STYLE_HEAD_HEAD : m.style == STYLE_TABLE_TABLE;
      double point[3] = {0, 0, 0}, line[3];
      if (table) vec_copy(point, block_state().current_position);
      vec_copy(line, axis.centre);
      if (m.style != STYLE_TABLE_HEAD && is_a) vec_add(line, line, m.axis_b.centre);
      for (double& c : line) c = -c;
      double rel[3], cross[3];
      vec_sub(rel, point, line);
      vec_cross(cross, rel, axis.direction);
      double r = vec_length(cross);
      if (r > tolerance / 2) {
        double step = 2 * radians_to_degrees(std::acos(1 - (tolerance / 2) / r));
        double minimum = get_number(is_a ? SV_X5_FEED_MIN_ALPHA : SV_X5_FEED_MIN_BETA, 0);
        step = std::max(step, minimum);
        double& limit = is_a ? limits.alpha : limits.beta;
        if (step < limit) limit = step;
      }
    }
  }
  limits.alpha *= 0.95;
  limits.beta *= 0.95;
  return limits;
}

void set_feed_limits() { motion_walk().limits = compute_feed_limits(); }

const rotary_feed_limits& feed_limits() { return motion_walk().limits; }

int32_t rotary_steps(bool is_a, double from, double to, double maximum_step) {
  rotary_move move;
  move_rotary_axis({}, is_a, from, to, maximum_step, move, true);
  if (!move.valid) return 0;
  return std::min(move.steps, max_moves);
}

int32_t handle_axis_resets(post_context* context) {
  for (int32_t which = 0; which < 2; ++which) {
    bool is_a = which == 0;
    int32_t flag = is_a ? SV_A_RESET_AXIS : SV_B_RESET_AXIS;
    if (!on(flag)) continue;
    const rotary_axis& axis = is_a ? machine().axis_a : machine().axis_b;
    if (axis.resettable) {
      int32_t last = is_a ? SV_A_LASTPOS : SV_B_LASTPOS;
      double remembered = is_a ? get_machine_a(last) : get_machine_b(last);
      if (!run_block(context, BLOCK_RESET_AXIS, is_a ? reset_qualifier_alpha : reset_qualifier_beta, nullptr))
        return 0;
      double reached = is_a ? get_machine_a(last) : get_machine_b(last);
      if (reached < axis.minimum || reached > axis.maximum) return report_error(MSG_RESET_OUTSIDE_RANGE);
      if (!same_angle(reached, remembered)) return report_error(MSG_RESET_NOT_SAME_ANGLE);
      if (is_a)
        set_from_machine_a(SV_A_CURPOS, reached);
      else
        set_from_machine_b(SV_B_CURPOS, reached);
    }
    set_number(flag, 0, 0);
  }
  return 1;
}

int32_t run_motion_segments(post_context* context, procedure_node* procedure,
                            const std::function<int32_t()>& at_first_motion) {
  record_ref cursor = procedure->start;
  record_ref proc_end = procedure->end;
  bool first_segment = true;
  int32_t first_feed_in_first = 0;
  record_ref first_motion = nullptr;
  vec_copy(motion_walk().position, block_state().current_position);
  double last_direction[3];
  get_vector_vars(SV_I_LASTPOS, last_direction);
  if (vec_length(last_direction) < 1e-9) default_direction(last_direction);
  vec_copy(motion_walk().direction, last_direction);
  motion_walk().procedure_end = proc_end;
  bool three_axes = get_int(SV_AXIS_NUM) <= 3;
  motion_walk().after_connection = motion_walk().connection_procedure;
  motion_walk().connection_procedure = run().connection_procedure;
  // One segment after the other, in the same lists, which go back to the walk at the end.
  segment s = std::move(motion_walk().spare);
  struct spare_scope {
    segment& lists;
    ~spare_scope() { motion_walk().spare = std::move(lists); }
  } keep{s};
  while (cursor && cursor != proc_end) {
    connection_plan plan;
    bool again = true;
    for (int32_t attempt = 0; again; ++attempt) {
      if (!gather(cursor, proc_end, s)) return 0;
      if (!s.found) break;
      if (first_segment) {
        first_feed_in_first = s.first_feed;
        first_motion = s.records.empty() ? nullptr : s.records.front();
      }
      if (!plan_connection(s, first_feed_in_first, plan)) return 0;
      if (!plan_5x_segment(post_blocks(context), s.entries.data(), static_cast<int32_t>(s.entries.size()), current_alpha(),
                           current_beta(), s.kind == BLOCK_CYCLE ? segment_cycle : segment_linear, first_segment)) {
        if (!error_occurred()) no_solution(s.entries.front().direction);
        return 0;
      }
      if (!connect_segment(context, s, plan, again)) return 0;
      if (again && attempt >= max_regathers)
        return runtime_error("The connection asks for a reconfiguration after every reconfiguration");
    }
    if (!s.found && s.end && s.end != cursor && s.end != proc_end && !ends_walk(record_code(s.end))) {
      // Rapids before motions of the other kind (drill cycles after an approach): the connection
      // to those takes their place, and the motions after them are still machined.
      std::vector<record_ref> skipped(s.leading);
      skipped.insert(skipped.end(), s.records.begin(), s.records.end());
      if (!step_over(context, skipped)) return 0;
      cursor = s.end;
      continue;
    }
    if (!s.found) {
      // Nothing more to machine: the remaining records that are no motions still run.
      for (record_ref record : s.leading)
        if (!execute_toolpath_record(context, record)) return 0;
      if (!step_over(context, s.records)) return 0;
      break;
    }
    if (three_axes) {
      // Motions of 3 axes carry no rotary positions: the angles the connection set were written
      // by its own blocks and do not make a repeated position run its block.
      set_set_flag(SV_A_CURPOS, 0, false);
      set_set_flag(SV_B_CURPOS, 0, false);
    }
    if (!s.records.empty() && s.records.front() == first_motion && first_segment) {
      if (at_first_motion) {
        int32_t started = at_first_motion();
        if (started == 0) return 0;
        if (started == 2) return 1;
      }
      if (!run_block(context, BLOCK_PROC_FIRST_POINT, 0, nullptr)) return 0;
      decide_subroutine_expansion();
    }
    std::vector<record_ref> before(s.leading);
    before.insert(before.end(), s.records.begin(), s.records.begin() + plan.first_record);
    if (!step_over(context, before)) return 0;
    if (three_axes) {
      // Motions of 3 axes run as they are; calls go into their bodies and back.
      for (size_t i = static_cast<size_t>(plan.first_record); i < s.records.size(); ++i)
        if (!run_with_calls(context, s.records[i]) || error_occurred()) return 0;
      if (run().arc_fitting && !arcfit_process(context, true)) return 0;
      first_segment = false;
      cursor = s.end;
      continue;
    }
    int32_t current = plan.entry;
    struct entries_scope {
      explicit entries_scope(const std::vector<block_rotary_record>* e) { motion_walk().entries = e; }
      ~entries_scope() {
        motion_walk().entries = nullptr;
        motion_walk().replanned.reset();
      }
    } scope(&s.entries);
    // A reconfiguration at a swap replaces the segment by the one planned again.
    std::unique_ptr<segment> replaced;
    segment* active = &s;
    size_t i = static_cast<size_t>(plan.first_record);
    while (i < active->records.size()) {
      record_ref record = active->records[i];
      int32_t index = active->entry_of[i];
      int32_t code = record_code(record);
      int32_t ok = 1;
      if (index >= 0 && code == BLOCK_LINEAR_MOTION)
        ok = write_linear_record(context, record, active->entries, index, current);
      else if (index >= 0 && code == BLOCK_CYCLE)
        ok = write_cycle_record(context, record, active->entries[static_cast<size_t>(index)]);
      else
        ok = execute_toolpath_record(context, record);
      if (!ok || error_occurred()) return 0;
      if (motion_walk().replanned) {
        // Go on after this record, or from the start of a plan that begins after it.
        replaced = std::move(motion_walk().replanned);
        active = replaced.get();
        motion_walk().entries = &active->entries;
        size_t j = 0;
        while (j < active->records.size() && active->records[j] != record) ++j;
        i = j < active->records.size() ? j + 1 : 0;
        continue;
      }
      ++i;
    }
    first_segment = false;
    cursor = active->end;
  }
  return 1;
}

void start_five_axis_run() {
  machine_operations& ops = machine_ops();
  ops.five_axis_values = five_axis_values;
  ops.install_output_frame = install_output_ucs;
  ops.move_machine = move_machine;
  ops.calc_workplane_ucs = calc_workplane_operation;
  ops.calc_virtual_angles = calc_virtual_angles;
  ops.inside_connection = inside_connection_move;
  engine().move_to_safe = move_to_safe_hook;
  engine().output_frame_switch = switch_rtcp_output_frame;
  sync_output_frame();
}
