#include "post/engine/run/arcs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "post/engine/geometry/frames.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/procedures_tools.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degrees = 180.0 / pi;
constexpr double no_split_remainder = 1e-6;

// Definition parameters of the arc settings.
constexpr int32_t param_quadrant_split = 56;
constexpr int32_t param_large_arcs = 109;
constexpr int32_t param_small_arcs = 111;
constexpr int32_t param_tolerance_source = 114;
constexpr int32_t param_centre_form = 116;
constexpr int32_t param_negative_radius = 117;


using vec = std::array<double, 3>;

vec sub(const double* a, const double* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const double* a) { return std::sqrt(dot(a, a)); }
vec cross(const double* a, const double* b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The vector without its part along the unit normal.
vec in_plane(const vec& v, const double* normal) {
  double along = dot(v.data(), normal);
  return {v[0] - along * normal[0], v[1] - along * normal[1], v[2] - along * normal[2]};
}

bool parameter_on(const post_context* context, int32_t parameter) {
  return context && context->parameters[parameter].int_value != 0;
}
int32_t parameter_int(const post_context* context, int32_t parameter) {
  return context ? context->parameters[parameter].int_value : 0;
}

double round_angle(post_context* context, double angle) {
  return context ? round_as_printed(&context->formats[FMT_ANGLES], angle) : angle;
}

// An angle brought into (-180, 180].
double half_turn(double angle) {
  angle = std::fmod(angle, 360.0);
  if (angle > 180) angle -= 360;
  if (angle <= -180) angle += 360;
  return angle;
}

int32_t find_index(const record_field* fields, int32_t variable) {
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i)
    if (fields[i].variable == variable) return i;
  return -1;
}

void put_number(std::vector<record_field>& fields, int32_t variable, double value) {
  for (record_field& field : fields)
    if (field.variable == variable) {
      field.number = value;
      field.set = 1;
      field.is_text = 0;
      return;
    }
}

void put_point(std::vector<record_field>& fields, int32_t first, const double point[3]) {
  for (int32_t k = 0; k < 3; ++k) put_number(fields, first + k, point[k]);
}

double field_number(const record_field* fields, int32_t variable) {
  int32_t i = find_index(fields, variable);
  return i >= 0 ? fields[i].number : 0;
}

void field_point(const record_field* fields, int32_t first, double point[3]) {
  for (int32_t k = 0; k < 3; ++k) point[k] = field_number(fields, first + k);
}

// The arc being processed, with its frame and settings.
struct arc_work {
  post_context* context;
  int32_t qualifier;
  std::vector<record_field> fields;  // the record's fields and the closing entry
  arc_record arc;
  double first[3];
  double second[3];
  double start_angle;
  double end_angle;
  double rise;  // along the normal from start to end; 0 for a flat arc
  double tolerance;
};

// The point of the arc at angle `angle` with the rise of fraction `fraction`.
void point_at(const arc_work& w, double angle, double fraction, double out[3]) {
  double a = angle / degrees;
  double r = w.arc.radius;
  for (int32_t k = 0; k < 3; ++k)
    out[k] = w.arc.centre[k] + r * (std::cos(a) * w.first[k] + std::sin(a) * w.second[k]) +
             fraction * w.rise * w.arc.normal[k];
}

double check_limit(double size) { return current_session().arc_tolerance * std::max(size, unit_factor()); }

// Checks one arc piece: 1 to go on; a failed check is a warning for an arc that is small against
// the tolerance and an error (0) otherwise.
int32_t check_arc(const arc_work& w, const double start[3], const double centre[3], const double end[3], double sweep,
                  double rise) {
  const double* n = w.arc.normal;
  double r = w.arc.radius;
  double limit = check_limit(r);
  vec vs = sub(start, centre);
  vec ve = sub(end, centre);
  double deviations[4];
  deviations[0] = std::fabs(dot(vs.data(), n));
  deviations[1] = std::fabs(dot(ve.data(), n) - rise);
  vec ps = in_plane(vs, n), pe = in_plane(ve, n);
  deviations[2] = std::max(std::fabs(length(ps.data()) - r), std::fabs(length(pe.data()) - r));
  double turn = std::atan2(dot(pe.data(), w.second), dot(pe.data(), w.first)) -
                std::atan2(dot(ps.data(), w.second), dot(ps.data(), w.first));
  turn = half_turn(turn * degrees);
  double wanted = half_turn(sweep);
  double off = std::min(std::fabs(half_turn(turn - wanted)), std::fabs(half_turn(turn + wanted)));
  deviations[3] = off > 1 ? off / degrees * r : 0;
  for (int32_t i = 0; i < 4; ++i) {
    double deviation = deviations[i];
    bool failed = i == 3 ? deviation > 0 : deviation > limit;
    if (!failed) continue;
    if (2 * w.tolerance > deviation || 2 * w.tolerance > r) {
      runtime_warning(message_text(MSG_ARC_INCONSISTENT));
    } else {
      report_error(MSG_ARC_INCONSISTENT);
      return 0;
    }
  }
  return 1;
}

int32_t run(post_context* context, int32_t code, int32_t qualifier, record_field* fields) {
  return arc_links().run_block ? arc_links().run_block(context, code, qualifier, fields) : 1;
}

// The extents of an arc piece, sampled every 10 degrees with its rise.
void record_extents(const arc_work& w, double from_angle, double sweep, double from_fraction, double fraction) {
  if (!arc_links().widen_extents) return;
  int32_t count = std::max(4, static_cast<int32_t>((std::fabs(sweep) + 5) / 10));
  for (int32_t j = 0; j <= count; ++j) {
    double point[3];
    double t = static_cast<double>(j) / count;
    point_at(w, from_angle + sweep * t, from_fraction + fraction * t, point);
    arc_links().widen_extents(point);
  }
}

bool is_small(const arc_work& w, double sweep) {
  double half = w.tolerance / 2;
  double arc_length = w.arc.radius * std::fabs(sweep) / degrees;
  return w.arc.radius < std::max(get_number(SV_ARCS_SMALL_RAD, 0), half) ||
         arc_length < std::max(get_number(SV_ARCS_SMALL_LEN, 0), half);
}

// Runs one arc piece from `start` to `end` through the CIRCULAR MOTION block.
int32_t output_arc(arc_work& w, const double start[3], const double end[3], double from_angle, double to_angle,
                   double from_fraction, double fraction) {
  post_context* context = w.context;
  double sweep = to_angle - from_angle;
  double rise = fraction * w.rise;
  // The centre of a piece of a helical arc lies at the height of the piece's start.
  double centre[3];
  for (int32_t k = 0; k < 3; ++k) centre[k] = w.arc.centre[k] + from_fraction * w.rise * w.arc.normal[k];
  double radius = w.arc.radius;
  put_number(w.fields, SV_ARC_ANG, sweep);
  put_point(w.fields, SV_X_CURPOS, end);
  set_reversed(SV_ST_ANG, from_angle);
  set_reversed(SV_END_ANG, to_angle);
  if (!check_arc(w, start, centre, end, sweep, rise)) return 0;
  // The centre as the post writes it.
  double shown[3] = {centre[0], centre[1], centre[2]};
  int32_t form = parameter_int(context, param_centre_form);
  if (form == 2 || form == 3) {
    for (int32_t k = 0; k < 3; ++k) {
      double c = round_as_printed(&context->formats[FMT_COORDINATES], centre[k]);
      double s = round_as_printed(&context->formats[FMT_COORDINATES], start[k]);
      shown[k] = form == 2 ? c - s : s - c;
    }
  }
  put_point(w.fields, SV_X_CENTER, shown);
  if (std::fabs(sweep) > 180 && parameter_on(context, param_negative_radius)) radius = -radius;
  set_number(SV_RADIUS_, 0, radius);
  double feed = get_number(SV_MCH_FEED, 0);
  if (feed > 0 && arc_links().add_feed_time) arc_links().add_feed_time(std::fabs(w.arc.radius * sweep / degrees) / feed);
  record_extents(w, from_angle, sweep, from_fraction, fraction);
  return run(context, BLOCK_CIRCULAR_MOTION, w.qualifier, w.fields.data());
}

// Runs the arc from angle `from` to `to` as N straight LINEAR MOTION blocks.
int32_t output_lines(arc_work& w, const double start[3], double from, double to, double from_fraction,
                     double fraction, int32_t count, const double* last_point) {
  auto point = [&](int32_t k, double out[3]) {
    if (k == count && last_point) {
      std::memcpy(out, last_point, 3 * sizeof(double));
      return;
    }
    if (k == 0) {
      std::memcpy(out, start, 3 * sizeof(double));
      return;
    }
    double t = static_cast<double>(k) / count;
    point_at(w, from + (to - from) * t, from_fraction + fraction * t, out);
  };
  // Every line of the same length, before any runs.
  double first_length = 0;
  double previous[3], next[3];
  point(0, previous);
  for (int32_t k = 1; k <= count; ++k) {
    point(k, next);
    vec step = sub(next, previous);
    double l = length(step.data());
    if (k == 1) first_length = l;
    if (std::fabs(l - first_length) > check_limit(std::max(l, first_length))) return report_error_int(arc_error_unequal_lines);
    std::memcpy(previous, next, sizeof next);
  }

  const int32_t* list = block_field_list(BLOCK_LINEAR_MOTION);
  std::vector<record_field> line;
  for (int32_t i = 0; list && list[i] != FIELD_END; ++i) {
    record_field field{};
    field.variable = list[i];
    line.push_back(field);
  }
  line.push_back(record_field{});
  line.back().variable = FIELD_END;
  put_number(line, SV_BLOCK_NUM, w.arc.block_num);
  for (record_field& field : line)
    if (field.variable == SV_LIN_MOV) {
      std::snprintf(field.text, sizeof field.text, "%s", get_text(SV_CODE_LIN_FEED, 0));
      field.set = 1;
      field.is_text = 1;
    }
  double axis[3] = {get_number(SV_I_LASTPOS, 0), get_number(SV_J_LASTPOS, 0), get_number(SV_K_LASTPOS, 0)};
  if (length(axis) == 0) axis[2] = 1;
  for (int32_t k = 1; k <= count; ++k) {
    double p[3];
    point(k, p);
    // Linear motions take their points in the reference frame.
    if (arc_links().from_output) arc_links().from_output(p);
    put_point(line, SV_X_CURPOS, p);
    put_point(line, SV_I_CURPOS, axis);
    if (!run(w.context, BLOCK_LINEAR_MOTION, 0, line.data())) return 0;
  }
  return 1;
}

int32_t lines_by_tolerance(arc_work& w) {
  double tolerance = w.tolerance;
  double r = w.arc.radius;
  double sweep = w.end_angle - w.start_angle;
  double ratio = r > 0 ? 1 - tolerance / r : -1;
  double step = 2 * std::acos(std::clamp(ratio, -1.0, 1.0)) * degrees;
  double longest = get_number(SV_ARCS_MAX_SEGLEN, 0);
  // A longest line of 0 or less sets no limit.
  if (longest > 0 && longest < 2 * r) step = std::min(step, 2 * std::asin(longest / (2 * r)) * degrees);
  double wanted = step > 0 ? std::ceil(std::fabs(sweep) / step - no_split_remainder) : 1;
  int32_t count = static_cast<int32_t>(std::min(wanted, 1e8));
  count = std::max(count, static_cast<int32_t>(std::floor(get_number(SV_ARCS_MIN_SEGS, 0) + 0.5)));
  count = std::max(count, 1);
  return output_lines(w, w.arc.start, w.start_angle, w.end_angle, 0, 1, count, w.arc.end);
}

// Runs the pieces between the given angles (the first the start angle, the last the end angle).
int32_t output_pieces(arc_work& w, const std::vector<double>& bounds) {
  double total = w.end_angle - w.start_angle;
  double start[3];
  std::memcpy(start, w.arc.start, sizeof start);
  size_t pieces = bounds.size() - 1;
  for (size_t i = 0; i < pieces; ++i) {
    double from = bounds[i], to = bounds[i + 1];
    double from_fraction = total != 0 ? (from - w.start_angle) / total : 0;
    double to_fraction = total != 0 ? (to - w.start_angle) / total : 1;
    double end[3];
    if (i + 1 == pieces)
      std::memcpy(end, w.arc.end, sizeof end);
    else
      point_at(w, to, to_fraction, end);
    double sweep = to - from;
    int32_t ok;
    if (is_small(w, sweep)) {
      ok = output_lines(w, start, from, to, from_fraction, to_fraction - from_fraction, 1, end);
    } else {
      ok = output_arc(w, start, end, from, to, from_fraction, to_fraction - from_fraction);
    }
    if (!ok) return 0;
    std::memcpy(start, end, sizeof start);
  }
  return 1;
}

// The quadrant position of an angle: even on an axis, odd between; mirrored for clockwise arcs.
int32_t quadrant_position(post_context* context, double angle, bool clockwise) {
  double a = round_angle(context, angle);
  a = std::fmod(a, 360.0);
  if (a <= 0) a += 360;
  a += 360;  // into (360, 720]
  double quarters = std::floor(a / 90 + 1e-9);
  bool on_axis = std::fabs(a - quarters * 90) < 1e-9;
  int32_t position = 2 * static_cast<int32_t>(quarters) + (on_axis ? 0 : 1);
  return clockwise ? 16 - position : position;
}

// The run's own links. Points of the output coordinate system come from the reference frame
// through the inverse of the output frame.
void run_feed_time(double minutes) { add_times(minutes, 0); }
void run_widen_extents(const double point[3]) {
  double reference[3] = {point[0], point[1], point[2]};
  frame_apply(reference, reference, block_state().output.m);
  double procedure[3] = {reference[0], reference[1], reference[2]};
  frame_apply(procedure, procedure, block_state().origin_inverse.m);
  widen_extents(point, procedure);
}
void run_to_output(double point[3]) { frame_unapply(point, point, block_state().output.m); }
void run_from_output(double point[3]) { frame_apply(point, point, block_state().output.m); }

const arc_run_links run_links{run_block, run_feed_time, run_widen_extents, run_to_output, run_from_output};

}  // namespace

arc_run_links& arc_links() { return current_session().post_run.arc_links; }
const arc_run_links& run_arc_links() { return run_links; }
void reset_arc_links() { arc_links() = run_links; }

void set_arc_check_tolerance(double relative) { current_session().arc_tolerance = relative < 0.0001 ? 0.0001 : relative; }
double arc_check_tolerance() { return current_session().arc_tolerance; }

int32_t arc_plane_class_of(const double normal[3]) {
  const double eps = 1e-9;
  bool x0 = std::fabs(normal[0]) < eps, y0 = std::fabs(normal[1]) < eps, z0 = std::fabs(normal[2]) < eps;
  if (x0 && y0 && !z0) return normal[2] > 0 ? ARC_PLANE_PLUS_Z : ARC_PLANE_MINUS_Z;
  if (y0 && z0 && !x0) return normal[0] > 0 ? ARC_PLANE_PLUS_X : ARC_PLANE_MINUS_X;
  if (x0 && z0 && !y0) return normal[1] > 0 ? ARC_PLANE_PLUS_Y : ARC_PLANE_MINUS_Y;
  return ARC_PLANE_ANY;
}

void arc_plane_frame(int32_t plane_class, const double normal[3], const double start_vector[3], double first[3],
                     double second[3], double* sweep_sign) {
  static const double frames[6][6] = {
      {1, 0, 0, 0, 1, 0},  {-1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 1},
      {0, -1, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0},  {0, 0, -1, 1, 0, 0},
  };
  if (plane_class >= ARC_PLANE_PLUS_Z && plane_class <= ARC_PLANE_MINUS_Y) {
    const double* f = frames[plane_class - 1];
    std::memcpy(first, f, 3 * sizeof(double));
    std::memcpy(second, f + 3, 3 * sizeof(double));
    *sweep_sign = plane_class % 2 == 0 ? -1 : 1;
    return;
  }
  double l = length(start_vector);
  for (int32_t k = 0; k < 3; ++k) first[k] = l > 0 ? start_vector[k] / l : 0;
  vec s = cross(normal, first);
  std::memcpy(second, s.data(), sizeof s);
  *sweep_sign = 1;
}

int32_t process_arc(post_context* context, int32_t qualifier, record_field* fields, int32_t axis_num,
                    const double* ucs_rotation, double procedure_tolerance) {
  arc_work w{};
  w.context = context;
  w.qualifier = qualifier;
  for (int32_t i = 0;; ++i) {
    w.fields.push_back(fields[i]);
    if (fields[i].variable == FIELD_END) break;
  }
  arc_record& arc = w.arc;
  arc.block_num = static_cast<int32_t>(field_number(fields, SV_BLOCK_NUM));
  // A record without an end point moves nothing: the block executor passes it over.
  bool has_end = false;
  for (int32_t k = 0; k < 3; ++k) {
    int32_t i = find_index(fields, SV_X_CURPOS + k);
    if (i >= 0 && fields[i].set) has_end = true;
  }
  if (!has_end) return run(context, BLOCK_CIRCULAR_MOTION, qualifier, fields);

  // 1. The plane normal and the start point.
  int32_t plane = static_cast<int32_t>(std::floor(field_number(fields, SV_ARC_PLN) + 0.5));
  double base[3] = {0, 0, 0};
  switch (plane % 10) {
    case 1: base[2] = 1; break;
    case 2: base[1] = 1; break;
    case 3: base[0] = 1; break;
    default: break;
  }
  // An arc in no plane the engine knows stops the run, with the reason.
  if (plane != 1 && plane != 2 && plane != 3 && plane != 11 && plane != 12 && plane != 13)
    return report_error(MSG_ARC_INCONSISTENT);
  if (plane < 10 && ucs_rotation) {
    for (int32_t row = 0; row < 3; ++row)
      arc.normal[row] = ucs_rotation[row * 3] * base[0] + ucs_rotation[row * 3 + 1] * base[1] +
                        ucs_rotation[row * 3 + 2] * base[2];
    double l = length(arc.normal);
    for (double& v : arc.normal) v = l > 0 ? v / l : v;
  } else {
    std::memcpy(arc.normal, base, sizeof base);
  }
  arc.plane_class = arc_plane_class_of(arc.normal);
  get_point_vars(SV_X_LASTPOS, arc.start);
  field_point(fields, SV_X_CENTER, arc.centre);
  field_point(fields, SV_X_CURPOS, arc.end);
  bool helical = get_int(SV_ARC_HELICAL) == 1;

  // 2. Start and end radius.
  vec vs = sub(arc.start, arc.centre), ve = sub(arc.end, arc.centre);
  vec ps = in_plane(vs, arc.normal), pe = in_plane(ve, arc.normal);
  double rs = length((helical ? ps : vs).data()), re = length((helical ? pe : ve).data());
  if (std::fabs(rs - re) > current_session().arc_tolerance * std::max(rs, unit_factor())) return report_error_int(arc_error_radius);

  // The frame, the angles and the radius.
  double sign = 1;
  arc_plane_frame(arc.plane_class, arc.normal, ps.data(), w.first, w.second, &sign);
  arc.sweep = sign * field_number(fields, SV_ARC_ANG);
  w.start_angle = std::atan2(dot(ps.data(), w.second), dot(ps.data(), w.first)) * degrees;
  w.end_angle = std::atan2(dot(pe.data(), w.second), dot(pe.data(), w.first)) * degrees;
  arc.radius = (length(ps.data()) + length(pe.data())) / 2;
  if (std::fabs(w.end_angle - w.start_angle - arc.sweep) > 1) {
    if (arc.sweep > 0) {
      if (w.end_angle <= 0)
        w.end_angle += 360;
      else
        w.start_angle -= 360;
    } else {
      if (w.start_angle <= 0)
        w.start_angle += 360;
      else
        w.end_angle -= 360;
    }
  }
  // The run goes by the record's sweep; the angles only place the arc.
  w.end_angle = w.start_angle + arc.sweep;
  w.rise = helical ? dot(sub(arc.end, arc.start).data(), arc.normal) : 0;

  // The chordal tolerance.
  double circ_tol = get_number(SV_CIRC_TOL, 0);
  w.tolerance = parameter_int(context, param_tolerance_source) == 1 ? circ_tol : std::min(circ_tol, procedure_tolerance);
  if (w.tolerance <= 0) {
    runtime_warning(message_text(MSG_ARCFIT_TOLERANCE));
    w.tolerance = 0.01;
  }

  // 3. Planes and axes where arcs stay arcs.
  int32_t by_plane = get_int(SV_ARCS_CTRL_BYPLANE);
  bool allowed = true;
  if (by_plane == DEF_NONE) allowed = false;
  if (by_plane == DEF_XYONLY) allowed = arc.plane_class == ARC_PLANE_PLUS_Z || arc.plane_class == ARC_PLANE_MINUS_Z;
  if (by_plane == DEF_MAJORPLANES) allowed = arc.plane_class != ARC_PLANE_ANY;
  if (axis_num > 3 || !allowed) return lines_by_tolerance(w);

  // The arc decision.
  if (parameter_on(context, param_large_arcs) && arc.radius > get_number(SV_ARCS_LARGE_RAD, 0))
    return lines_by_tolerance(w);
  if (parameter_on(context, param_small_arcs) && is_small(w, arc.sweep))
    return output_lines(w, arc.start, w.start_angle, w.end_angle, 0, 1, 1, arc.end);

  bool clockwise = arc.sweep < 0;
  if (parameter_on(context, param_quadrant_split) && arc.plane_class != ARC_PLANE_ANY) {
    int32_t from = quadrant_position(context, w.start_angle, clockwise);
    int32_t to = quadrant_position(context, w.end_angle, clockwise);
    int32_t steps = to - from;
    if (steps < 0) steps += 8;
    // A full circle comes back to its start position and crosses all four axes.
    if (std::fabs(round_angle(context, std::fabs(arc.sweep))) >= 360) steps = 8;
    if (steps > 1) {
      std::vector<double> bounds{w.start_angle};
      double low = std::min(w.start_angle, w.end_angle), high = std::max(w.start_angle, w.end_angle);
      double axis = clockwise ? std::ceil(high / 90 - 1e-9) * 90 - 90 : std::floor(low / 90 + 1e-9) * 90 + 90;
      for (; axis > low + 1e-9 && axis < high - 1e-9; axis += clockwise ? -90 : 90) bounds.push_back(axis);
      bounds.push_back(w.end_angle);
      return output_pieces(w, bounds);
    }
  }

  double largest = std::max(get_number(SV_ARCS_MAX_ANGLE, 0), 10.0);
  double sweep = round_angle(context, std::fabs(arc.sweep));
  if (largest < 360 && sweep > largest) {
    double whole = std::floor(sweep / largest);
    int32_t count = static_cast<int32_t>(whole) + (sweep - whole * largest > no_split_remainder ? 1 : 0);
    std::vector<double> bounds;
    for (int32_t k = 0; k <= count; ++k) bounds.push_back(w.start_angle + arc.sweep * k / count);
    bounds.back() = w.end_angle;
    return output_pieces(w, bounds);
  }
  return output_arc(w, arc.start, arc.end, w.start_angle, w.end_angle, 0, 1);
}
