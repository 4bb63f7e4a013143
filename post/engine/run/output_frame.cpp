#include "post/engine/run/output_frame.h"

#include <cstring>
#include <functional>

#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/toolpath_file.h"

namespace {

bool on(int32_t variable) { return get_int(variable) != 0; }

// Reference point -> machine point at the angles.
void machine_map_at(double alpha, double beta, double map[12]) {
  if (on(SV_M5_RTCP_M128)) {
    frame_identity(map);
    return;
  }
  double head[3];
  machine_frame_at(alpha, beta, map, nullptr, head);
  if (get_int(SV_M5_RTCP_HEAD) != 1) vec_sub(map + 9, map + 9, head);
}

void current_machine_map(double map[12]) {
  if (on(SV_M5_RTCP_M128)) {
    frame_identity(map);
    return;
  }
  const machine_run_frames& f = run_frames();
  frame_copy(map, f.table_frame);
  if (get_int(SV_M5_RTCP_HEAD) != 1) vec_sub(map + 9, map + 9, f.head_offset);
}

}  // namespace

double current_alpha() { return get_machine_a(SV_A_LASTPOS); }

double current_beta() { return get_machine_b(SV_B_LASTPOS); }

void install_output_ucs(const double frame[12]) {
  machine_run_frames& f = run_frames();
  frame_copy(f.input_transform, frame);
  frame_inverse(f.output_transform, frame);
  sync_output_frame();
}

void sync_output_frame() {
  double map[12], inverse[12], out[12];
  current_machine_map(map);
  frame_inverse(inverse, map);
  frame_compose(out, inverse, run_frames().input_transform);
  std::memcpy(block_state().output.m, out, sizeof out);
}

void switch_rtcp_output_frame() {
  // The positions and directions the post holds are in output coordinates: they are carried from
  // the frame before the switch into the new one, so that the next move's length and the next
  // connection start from where the tool is. Their set flags stay as they were.
  // The block executor's output frame carries output points into the reference frame.
  double before[12], back[12], change[12];
  std::memcpy(before, block_state().output.m, sizeof before);
  sync_output_frame();
  frame_inverse(back, block_state().output.m);
  frame_compose(change, back, before);
  auto keep_flags = [](int32_t first, const std::function<void()>& update) {
    bool set[3];
    for (int32_t k = 0; k < 3; ++k) set[k] = is_set(first + k, 0);
    update();
    for (int32_t k = 0; k < 3; ++k) set_set_flag(first + k, 0, set[k]);
  };
  for (int32_t first : {SV_X_CURPOS, SV_X_LASTPOS, SV_X_CENTER, SV_X_CONNECT, SV_X_CONN_LOCAL})
    keep_flags(first, [&] {
      double p[3], q[3];
      get_point_vars(first, p);
      frame_apply(q, p, change);
      set_point_vars(first, q);
    });
  for (int32_t first : {SV_I_CURPOS, SV_I_LASTPOS})
    keep_flags(first, [&] {
      double d[3], e[3];
      get_vector_vars(first, d);
      mat_mul_vec(e, d, change);
      set_vector_vars(first, e);
    });
}

void set_frames_for_angles(double alpha, double beta) {
  set_machine_frames_at(alpha, beta);
  tool_vector_at(alpha, beta);
  sync_output_frame();
  double direction[3];
  const machine_run_frames& f = run_frames();
  tool_direction_at(alpha, beta, f.table_frame_inverse, direction);
  set_tool_orientation(direction, alpha, beta, f.table_frame, true);
}

void output_point_at(const double p[3], double alpha, double beta, double out[3]) {
  double map[12], q[3];
  machine_map_at(alpha, beta, map);
  frame_apply(q, p, map);
  frame_apply(out, q, run_frames().output_transform);
}

void output_direction_at(const double d[3], double alpha, double beta, double out[3]) {
  double map[12], q[3];
  machine_map_at(alpha, beta, map);
  mat_mul_vec(q, d, map);
  mat_mul_vec(out, q, run_frames().output_transform);
}

void machine_tool_direction(double alpha, double beta, double out[3]) {
  double identity[9], d[3];
  mat_identity(identity);
  tool_direction_at(alpha, beta, identity, d);
  mat_mul_vec(out, d, run_frames().output_transform);
}

int32_t move_machine(double x, double y, double z, double alpha, double beta) {
  const double point[3] = {x, y, z};
  for (int32_t k = 0; k < 3; ++k) {
    set_number(SV_X_CURPOS + k, 0, point[k]);
    set_number(SV_X_LASTPOS + k, 0, point[k]);
  }
  set_number(SV_A_CURPOS, 0, alpha);
  set_number(SV_B_CURPOS, 0, beta);
  set_number(SV_A_LASTPOS, 0, alpha);
  set_number(SV_B_LASTPOS, 0, beta);
  set_frames_for_angles(get_machine_a(SV_A_CURPOS), get_machine_b(SV_B_CURPOS));
  return 1;
}
