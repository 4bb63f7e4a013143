#include "post/engine/run/motion_connections.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "post/engine/fiveaxis/planning.h"
#include "post/engine/fiveaxis/rotary_moves.h"
#include "post/engine/fiveaxis/rotary_solutions.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/connections.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/motion.h"
#include "post/engine/run/motion_segments.h"
#include "post/engine/run/output_frame.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/simulation_export.h"
#include "post/engine/run/subroutines.h"
#include "post/engine/run/toolpath_file.h"

namespace {

bool on(int32_t variable) { return get_int(variable) != 0; }

// The angles of a record: its entry's in the 5-axis segment being run, else the current ones.
void record_angles(record_ref record, double* alpha, double* beta) {
  *alpha = get_machine_a(SV_A_CURPOS);
  *beta = get_machine_b(SV_B_CURPOS);
  if (!motion_walk().entries) return;
  for (const block_rotary_record& e : *motion_walk().entries)
    if (e.block == record) {
      *alpha = chosen_alpha(e);
      *beta = chosen_beta(e);
      return;
    }
}

}  // namespace

// A connection inside a segment. When its BEGINNING OF CONNECT asks for an axis reset the
// connection has not moved: the axes are re-seated and it runs again, so that the turn it stands
// for is not left to the cutting move after it. A reconfiguration asked for as well is left to
// the caller.
int32_t connect_with_resets(post_context* context, const double target[3], int32_t con_context,
                            const double axis[3], double alpha, double beta) {
  for (int32_t attempt = 0;; ++attempt) {
    if (!connect_to(context, target, con_context, axis, alpha, beta, false)) return 0;
    if (!on(SV_A_RESET_AXIS) && !on(SV_B_RESET_AXIS)) return 1;
    if (!handle_axis_resets(context)) return 0;
    if (on(SV_REQUEST_RECONFIG)) return 1;
    if (attempt >= max_regathers) return runtime_error("The connection asks for an axis reset after every reset");
  }
}

int32_t plan_connection(segment& s, int32_t first_feed_in_first, connection_plan& plan) {
  int32_t reached = s.first_feed;
  if (run().connection_procedure || motion_walk().after_connection) {
    reached = 0;
  } else {
    int32_t k = std::max(1, std::min(procedure_named("MW_5X") ? 3 : 2, first_feed_in_first));
    int32_t passed = 0;
    while (passed < k && reached > 0) {
      --reached;
      if (!s.entries[static_cast<size_t>(reached)].rapid) return report_error_int(motion_error_approach_not_rapid);
      ++passed;
    }
    const block_rotary_record& feed = s.entries[static_cast<size_t>(s.first_feed)];
    for (int32_t i = reached; i < s.first_feed; ++i) {
      block_rotary_record& e = s.entries[static_cast<size_t>(i)];
      e.alpha_1 = feed.alpha_1;
      e.beta_1 = feed.beta_1;
      e.alpha_2 = feed.alpha_2;
      e.beta_2 = feed.beta_2;
      std::memcpy(e.states, feed.states, 4);
      vec_copy(e.direction, feed.direction);
    }
  }
  const block_rotary_record& e = s.entries[static_cast<size_t>(reached)];
  plan.entry = reached;
  vec_copy(plan.target, e.position);
  vec_copy(plan.axis, e.direction);
  bool passed_any = reached < s.first_feed;
  // Execution starts at the entry's record, or after it when the connection has reached it.
  int32_t first_record = 0;
  for (size_t i = 0; i < s.records.size(); ++i)
    if (s.entry_of[i] == reached) first_record = static_cast<int32_t>(i);
  if (s.kind == BLOCK_LINEAR_MOTION && passed_any) ++first_record;
  plan.first_record = first_record;
  if (s.kind == BLOCK_CYCLE) {
    record_field fields[max_record_fields];
    int32_t code = 0, qualifier = 0;
    double initial = get_number(SV_CYC_DZINIT, 0);
    if (read_reference_fields(e.block, fields, &code, &qualifier)) initial = field_number(fields, SV_CYC_DZINIT, initial);
    for (int32_t k = 0; k < 3; ++k) plan.target[k] += initial * plan.axis[k];
  }
  // A copy written as a call of its source's subroutine runs in the source's frame: its
  // connection goes to where the copy starts.
  const run_entry* entry = run().entry;
  if (run().subroutine_mode && entry && entry->parent) {
    double shift[3];
    copy_reference_shift(*entry, shift);
    vec_add(plan.target, plan.target, shift);
  }
  return 1;
}

// 1 and `again` when the post asked for a reconfiguration or an axis reset.
int32_t connect_segment(post_context* context, const segment& s, const connection_plan& plan, bool& again) {
  again = false;
  if (run().connection_procedure) return run_block(context, BLOCK_CONNECT_IN_PLACE, 0, nullptr);
  const block_rotary_record& e = s.entries[static_cast<size_t>(plan.entry)];
  set_number(SV_CON_TO_CYCLE, 0, s.kind == BLOCK_CYCLE ? 1 : 0);
  bool reconfig = on(SV_REQUEST_RECONFIG);
  if (reconfig) set_number(SV_CON_AFTR_RECONFIG, 0, 1);
  int32_t con_context = tool_change_noted() || run().moved_to_safe ? CON_AFTER_TOOL : CON_PROC;
  bool air = air_feed_on() && e.rapid;
  if (air) set_air_feed(false);
  int32_t ok = connect_to(context, plan.target, con_context, plan.axis, chosen_alpha(e), chosen_beta(e), false);
  if (air) set_air_feed(true);
  if (reconfig) set_number(SV_CON_AFTR_RECONFIG, 0, 0);
  if (!ok) return 0;
  if (on(SV_REQUEST_RECONFIG) || on(SV_A_RESET_AXIS) || on(SV_B_RESET_AXIS)) {
    // REQUEST_RECONFIG stays set: the next connection runs after the reconfiguration.
    if (on(SV_REQUEST_RECONFIG) && !run_block(context, BLOCK_RECONFIG_MACHINE, 0, nullptr)) return 0;
    if (!handle_axis_resets(context)) return 0;
    again = true;
    return 1;
  }
  simulation_preview_connection(plan.target, plan.axis);
  clear_tool_change_note();
  run().moved_to_safe = false;
  // The tool is at the target: the next record moves on from there.
  vec_copy(block_state().current_position, plan.target);
  vec_copy(motion_walk().position, plan.target);
  vec_copy(motion_walk().direction, plan.axis);
  return 1;
}

bool cycles_need_connection(const double p1[3], const double v1[3], double a1, double b1, const double p2[3],
                            double a2, double b2, bool* rotated) {
  post_context* context = engine().current_post;
  double max_alpha = std::max(1.0, get_number(SV_CON_MAX_ALPHA, 0)), max_beta = std::max(1.0, get_number(SV_CON_MAX_BETA, 0));
  rotary_move ma, mb;
  move_rotary_axis({}, true, a1, a2, max_alpha, ma, true);
  move_rotary_axis({}, false, b1, b2, max_beta, mb, true);
  double da = round_to_variable_format(context, ma.valid ? ma.travel : 0, SV_A_CURPOS);
  double db = round_to_variable_format(context, mb.valid ? mb.travel : 0, SV_A_CURPOS);
  if (rotated) *rotated = da != 0 || db != 0;
  if (da > get_number(SV_CYC_CON_ALPHA, 0) || db > get_number(SV_CYC_CON_BETA, 0)) return true;
  double diff[3];
  vec_sub(diff, p2, p1);
  double h = round_to_variable_format(context, vec_dot(diff, v1), SV_Z_CURPOS);
  double minimum = get_number(SV_CYC_CON_MINZ, 0), maximum = get_number(SV_CYC_CON_MAXZ, 0);
  if (!(h > minimum && h < maximum)) return true;
  return vec_length(diff) >= get_number(SV_CYC_CON_DIST, 0);
}

void decide_next_cycle(const double position[3], const double axis[3], record_ref next, const double next_position[3]) {
  double a1 = get_machine_a(SV_A_CURPOS), b1 = get_machine_b(SV_B_CURPOS), a2, b2;
  record_angles(next, &a2, &b2);
  bool rotated = false;
  bool connect = cycles_need_connection(position, axis, a1, b1, next_position, a2, b2, &rotated);
  set_number(SV_CYC_NEXT, 0, rotated ? 3 : 2);
  set_number(SV_CYC_NEXT_CONNECT, 0, connect ? 1 : 0);
}

int32_t connect_to_next_cycle(post_context* context, record_ref next, const double point[3], const double axis[3]) {
  double alpha, beta, target[3], direction[3];
  record_angles(next, &alpha, &beta);
  const frame_value& output = block_state().output;
  frame_apply(target, point, output.m);
  mat_mul_vec(direction, axis, output.m);
  set_number(SV_CON_TO_CYCLE, 0, 1);
  if (!connect_with_resets(context, target, CON_CYCLE, direction, alpha, beta)) return 0;
  if (!on(SV_REQUEST_RECONFIG)) return 1;
  // A reconfiguration at the next cycle: a 5-axis series is planned again from it.
  if (!run_block(context, BLOCK_RECONFIG_MACHINE, 0, nullptr)) return 0;
  set_number(SV_REQUEST_RECONFIG, 0, 0);
  if (motion_walk().entries) {
    auto again = std::make_unique<segment>();
    if (!gather(next, motion_walk().procedure_end, *again)) return 0;
    if (!again->entries.empty()) {
      if (!plan_5x_segment(post_blocks(context), again->entries.data(), static_cast<int32_t>(again->entries.size()), current_alpha(),
                           current_beta(), again->kind == BLOCK_CYCLE ? segment_cycle : segment_linear, false)) {
        if (!error_occurred()) no_solution(again->entries.front().direction);
        return 0;
      }
      alpha = chosen_alpha(again->entries.front());
      beta = chosen_beta(again->entries.front());
      motion_walk().replanned = std::move(again);
    }
  }
  set_number(SV_CON_TO_CYCLE, 0, 1);
  set_number(SV_CON_AFTR_RECONFIG, 0, 1);
  int32_t ok = connect_with_resets(context, target, CON_CYCLE, direction, alpha, beta);
  set_number(SV_CON_AFTR_RECONFIG, 0, 0);
  return ok;
}
