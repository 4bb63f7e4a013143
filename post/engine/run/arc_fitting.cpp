#include "post/engine/run/arc_fitting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "post/engine/language/errors.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/arcs.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degrees = 180.0 / pi;
constexpr double zero_tolerance = 0.000001;
constexpr double slope_tolerance = 0.001;
constexpr double flat_slope = 100000;
constexpr double largest_radius = 1000;
constexpr double smallest_radius = 0.01;
constexpr int32_t refinement_rounds = 6;
// Definition parameter of the tolerance source; its value 2 reads "Procedure".
constexpr int32_t param_tolerance_source = 172;
// Definition parameter that asks for a negative radius on arcs over 180 degrees.
constexpr int32_t param_negative_radius = 117;

arc_fitter_state& fitter() { return *current_session().arc_fitter; }

int32_t wrap(int32_t index) { return ((index % arcfit_ring_size) + arcfit_ring_size) % arcfit_ring_size; }

bool near_zero(double value) { return std::fabs(value) <= zero_tolerance; }

bool nearly_equal(double a, double b) {
  return std::fabs(a - b) <= std::max(zero_tolerance, std::fabs(b) * zero_tolerance);
}

int32_t run(post_context* context, int32_t code, int32_t qualifier, record_field* fields) {
  const arc_run_links& links = arc_links();
  return links.run_block ? links.run_block(context, code, qualifier, fields) : 1;
}

void put(record_field* fields, int32_t variable, double value) {
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i)
    if (fields[i].variable == variable) {
      fields[i].number = value;
      fields[i].set = 1;
      fields[i].is_text = 0;
      return;
    }
}

// The candidate's fit over the points of one plane array.
class plane_fit {
 public:
  plane_fit(const double (*points)[3], double tolerance) : p_(points), tolerance_(tolerance) {}

  const double* at(int32_t start, int32_t offset) const { return p_[wrap(start + offset)]; }

  // Fits `count` points from ring index `start`; the candidate's accepted flag tells the outcome.
  arc_candidate fit(int32_t start, int32_t count, bool helical_allowed) const {
    arc_candidate arc{};
    arc.start = start;
    arc.count = count;
    if (count < 3) return arc;
    // 1. Slopes of the third coordinate along the plane.
    double reference_slope = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
      const double* a = at(start, i);
      const double* b = at(start, i + 1);
      double distance = std::hypot(b[0] - a[0], b[1] - a[1]);
      double slope = distance == 0 ? flat_slope : (b[2] - a[2]) / distance;
      if (i == 0) reference_slope = slope;
      if (near_zero(slope)) continue;
      if (!helical_allowed) return arc;
      arc.helical = true;
      if (std::fabs(slope - reference_slope) > slope_tolerance) return arc;
    }
    // 2. The circle through the first, middle and last point.
    const double* p0 = at(start, 0);
    const double* p1 = at(start, count / 2);
    const double* p2 = at(start, count - 1);
    double bx = p1[0] - p0[0], by = p1[1] - p0[1];
    double cx = p2[0] - p0[0], cy = p2[1] - p0[1];
    double d = 2 * (bx * cy - by * cx);
    if (near_zero(d)) return arc;
    double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    double ux = (cy * b2 - by * c2) / d, uy = (bx * c2 - cx * b2) / d;
    arc.centre[0] = p0[0] + ux;
    arc.centre[1] = p0[1] + uy;
    arc.radius = std::hypot(ux, uy);
    if (arc.radius > largest_radius || arc.radius < smallest_radius) return arc;
    double r0 = squared_distance(p0, arc.centre), r1 = squared_distance(p1, arc.centre),
           r2 = squared_distance(p2, arc.centre);
    if (!nearly_equal(r1, r0) || !nearly_equal(r2, r0)) return arc;
    double to_middle = ccw_turn(angle_of(p0, arc.centre), angle_of(p1, arc.centre));
    double to_last = ccw_turn(angle_of(p0, arc.centre), angle_of(p2, arc.centre));
    arc.counterclockwise = to_middle < to_last;
    // 3. The sweep from the first to the last point in the arc's direction.
    if (!set_sweep(arc)) return arc;
    // 4. Quality, 5. centre refinement, 6. acceptance.
    if (!check(arc)) return arc;
    for (int32_t round = 0; round < refinement_rounds; ++round) {
      bool moved = false;
      for (double sign : {1.0, -1.0}) {
        arc_candidate moved_arc = arc;
        double shift = sign * arc.mean_deviation;
        moved_arc.centre[0] += shift * arc.middle_cos;
        moved_arc.centre[1] += shift * arc.middle_sin;
        moved_arc.radius = std::sqrt(squared_distance(p0, moved_arc.centre));
        if (!set_sweep(moved_arc) || !check(moved_arc)) continue;
        // Lower, and not equal within the fit's tolerance.
        if (moved_arc.mean_abs_deviation < arc.mean_abs_deviation &&
            arc.mean_abs_deviation - moved_arc.mean_abs_deviation > tolerance_) {
          arc = moved_arc;
          moved = true;
          break;
        }
      }
      if (!moved) break;
    }
    arc.accepted = true;
    return arc;
  }

  // The sweep from the first to the last point around the candidate's centre; false when it is
  // above 360 degrees.
  bool set_sweep(arc_candidate& arc) const {
    const double* first = at(arc.start, 0);
    const double* last = at(arc.start, arc.count - 1);
    double a0 = angle_of(first, arc.centre);
    double sweep = angle_of(last, arc.centre) - a0;
    while (sweep > 180) sweep -= 360;
    while (sweep <= -180) sweep += 360;
    if (std::fabs(sweep) < 1e-9) sweep = 0;
    if (arc.counterclockwise && sweep <= 0) sweep += 360;
    if (!arc.counterclockwise && sweep >= 0) sweep -= 360;
    if (std::fabs(sweep) > 360) return false;
    arc.sweep = sweep;
    arc.abs_sweep = std::fabs(sweep);
    double middle = (a0 + sweep / 2) / degrees;
    arc.middle_cos = std::cos(middle);
    arc.middle_sin = std::sin(middle);
    return true;
  }

  // The quality of a candidate: its mean deviations, and whether it may replace the points.
  bool check(arc_candidate& arc) const {
    int32_t count = arc.count;
    double signed_sum = 0, abs_sum = 0;
    bool within = true;
    auto deviation = [&](double x, double y) {
      double d = std::hypot(x - arc.centre[0], y - arc.centre[1]) - arc.radius;
      signed_sum += d;
      abs_sum += std::fabs(d);
      if (std::fabs(d) > tolerance_) within = false;
    };
    for (int32_t i = 1; i + 1 < count; ++i) deviation(at(arc.start, i)[0], at(arc.start, i)[1]);
    double polyline = 0;
    double arc_length = arc.radius * arc.abs_sweep / degrees;
    bool segments_fit = true;
    double previous[2] = {0, 0};
    for (int32_t i = 0; i + 1 < count; ++i) {
      const double* a = at(arc.start, i);
      const double* b = at(arc.start, i + 1);
      deviation((a[0] + b[0]) / 2, (a[1] + b[1]) / 2);
      double segment[2] = {b[0] - a[0], b[1] - a[1]};
      double length = std::hypot(segment[0], segment[1]);
      polyline += length;
      if (arc_length <= 0 || length / arc_length > 4.0 / count) segments_fit = false;
      if (i > 0 && segment[0] * previous[0] + segment[1] * previous[1] < 0) segments_fit = false;
      previous[0] = segment[0];
      previous[1] = segment[1];
    }
    arc.mean_deviation = signed_sum / (2 * count - 3);
    arc.mean_abs_deviation = abs_sum / (2 * count - 3);
    if (!within || !segments_fit) return false;
    if (arc.abs_sweep < 2) return false;
    if (arc.radius < 5 * tolerance_) return false;
    if (arc.abs_sweep < 5) {
      // Points that keep closer to the chord than to the arc are no arc.
      const double* first = at(arc.start, 0);
      const double* last = at(arc.start, count - 1);
      double chord[2] = {last[0] - first[0], last[1] - first[1]};
      double chord_length = std::hypot(chord[0], chord[1]);
      double sum = 0;
      for (int32_t i = 1; i + 1 < count; ++i) {
        const double* p = at(arc.start, i);
        sum += chord_length > 0 ? std::fabs((p[0] - first[0]) * chord[1] - (p[1] - first[1]) * chord[0]) / chord_length
                                : std::hypot(p[0] - first[0], p[1] - first[1]);
      }
      if (count > 2 && sum / (count - 2) < arc.mean_abs_deviation) return false;
    }
    if (arc_length > 1.5 * polyline || polyline > 1.2 * arc_length) return false;
    return true;
  }

 private:
  static double squared_distance(const double* p, const double* c) {
    double dx = p[0] - c[0], dy = p[1] - c[1];
    return dx * dx + dy * dy;
  }
  static double angle_of(const double* p, const double* c) { return std::atan2(p[1] - c[1], p[0] - c[0]) * degrees; }
  // The counterclockwise turn from one direction to another, in [0, 360).
  static double ccw_turn(double from, double to) {
    double turn = std::fmod(to - from, 360.0);
    return turn < 0 ? turn + 360 : turn;
  }

  const double (*p_)[3];
  double tolerance_;
};

// The best arc from the read index in one plane, or none (count 0).
arc_candidate find_arc(const plane_fit& fit, bool helical_allowed) {
  arc_candidate none{};
  int32_t n = fitter().min_points;
  int32_t buffered = fitter().count;
  int32_t start = fitter().read;
  if (buffered < n) return none;
  arc_candidate arc = fit.fit(start, n, false);
  if (!arc.accepted) {
    if (!helical_allowed || buffered <= n) return none;
    arc = fit.fit(start, n + 1, true);
    if (!arc.accepted) return none;
  }
  // Grow while one more point still fits.
  while (arc.start - start + arc.count < buffered) {
    arc_candidate longer = fit.fit(arc.start, arc.count + 1, helical_allowed);
    if (!longer.accepted) break;
    arc = longer;
  }
  // Shrink where a shorter arc fits three times better.
  while (arc.count > n) {
    arc_candidate later = fit.fit(wrap(arc.start + 1), arc.count - 1, helical_allowed);
    if (later.accepted && later.mean_abs_deviation * 3 < arc.mean_abs_deviation) {
      arc = later;
      continue;
    }
    while (arc.count > n) {
      arc_candidate shorter = fit.fit(arc.start, arc.count - 1, helical_allowed);
      if (!shorter.accepted || !(shorter.mean_abs_deviation * 3 < arc.mean_abs_deviation)) break;
      arc = shorter;
    }
    break;
  }
  // The sweep of the final arc from its first and last points.
  fit.set_sweep(arc);
  return arc;
}

// Runs the buffered entry at the index as its LINEAR MOTION block, once.
int32_t run_entry(post_context* context, int32_t index) {
  ring_entry& entry = fitter().ring[index];
  if (entry.output) return 1;
  entry.output = true;
  return run(context, BLOCK_LINEAR_MOTION, 0, entry.fields);
}

// From the plane's order back to x, y, z.
void from_plane(int32_t plane, const double in[3], double out[3]) {
  switch (plane) {
    case ARCFIT_PLANE_ZX: out[0] = in[1]; out[1] = in[2]; out[2] = in[0]; break;
    case ARCFIT_PLANE_YZ: out[0] = in[2]; out[1] = in[0]; out[2] = in[1]; break;
    default: std::memcpy(out, in, 3 * sizeof(double)); break;
  }
}

// One attempt in a plane: 1 when an arc was emitted, 0 when none, -1 when a block failed.
int32_t fit_plane(post_context* context, int32_t plane) {
  bool helical = plane == ARCFIT_PLANE_XY && fitter().helical;
  plane_fit fit(fitter().planes[plane - ARCFIT_PLANE_XY], fitter().tolerance);
  arc_candidate arc = find_arc(fit, helical);
  if (!arc.accepted) return 0;
  // The motions before the arc, and the one to its start.
  while (fitter().read != arc.start) {
    if (!run_entry(context, fitter().read)) return -1;
    fitter().read = wrap(fitter().read + 1);
    --fitter().count;
  }
  if (!run_entry(context, arc.start)) return -1;

  const ring_entry& first = fitter().ring[arc.start];
  int32_t last_index = wrap(arc.start + arc.count - 1);
  const double* start = fit.at(arc.start, 0);
  const double* last = fit.at(arc.start, arc.count - 1);
  double end_plane[3] = {last[0], last[1], last[2]};
  double centre_plane[3] = {arc.centre[0], arc.centre[1], start[2]};
  double end[3], centre[3];
  from_plane(plane, end_plane, end);
  from_plane(plane, centre_plane, centre);
  const arc_run_links& links = arc_links();
  if (links.from_output) {
    links.from_output(end);
    links.from_output(centre);
  }
  record_field* fields = fitter().arc_template;
  put(fields, SV_BLOCK_NUM, first.block_num);
  put(fields, SV_ARC_PLN, plane);
  put(fields, SV_ARC_ANG, arc.sweep);
  for (int32_t k = 0; k < 3; ++k) {
    put(fields, SV_X_CURPOS + k, end[k]);
    put(fields, SV_X_CENTER + k, centre[k]);
  }
  // What the motions it replaces would have given: the radius and angles of the arc, its time
  // and the extents of its points.
  double start_angle = std::atan2(start[1] - arc.centre[1], start[0] - arc.centre[0]) * degrees;
  set_reversed(SV_ST_ANG, start_angle);
  set_reversed(SV_END_ANG, start_angle + arc.sweep);
  bool negative = arc.abs_sweep > 180 && context && context->parameters[param_negative_radius].int_value != 0;
  set_number(SV_RADIUS_, 0, negative ? -arc.radius : arc.radius);
  double feed = get_number(SV_MCH_FEED, 0);
  if (feed > 0 && links.add_feed_time) links.add_feed_time(arc.radius * arc.abs_sweep / degrees / feed);
  for (int32_t i = 1; links.widen_extents && i < arc.count; ++i) {
    double point[3];
    from_plane(plane, fit.at(arc.start, i), point);
    links.widen_extents(point);
  }
  set_number(SV_ARC_HELICAL, 0, arc.helical ? 1 : 0);
  int32_t ok = run(context, BLOCK_CIRCULAR_MOTION, 0, fields);
  set_number(SV_ARC_HELICAL, 0, 0);
  if (!ok) return -1;
  // The run's motion goes on from the arc's end.
  block_run_state& state = block_state();
  std::memcpy(state.previous_position, fitter().ring[arc.start].reference, sizeof state.previous_position);
  std::memcpy(state.current_position, fitter().ring[last_index].reference, sizeof state.current_position);
  // The arc's last point stays as the start of what follows.
  fitter().read = last_index;
  fitter().ring[last_index].output = true;
  fitter().count -= arc.count - 1;
  return 1;
}

// One round: an arc in the first plane that gives one, else the oldest point as a line.
int32_t process_round(post_context* context) {
  int32_t emitted = 0;
  if (fitter().plane_setting != 1) {
    emitted = fit_plane(context, ARCFIT_PLANE_XY);
    if (emitted == 0 && fitter().plane_setting == 3) emitted = fit_plane(context, ARCFIT_PLANE_ZX);
    if (emitted == 0 && fitter().plane_setting == 3) emitted = fit_plane(context, ARCFIT_PLANE_YZ);
  }
  if (emitted < 0) return 0;
  if (emitted > 0) return 1;
  int32_t ok = run_entry(context, fitter().read);
  fitter().read = wrap(fitter().read + 1);
  --fitter().count;
  return ok;
}

}  // namespace

void arcfit_start(post_context* context) {
  fitter().read = fitter().write = fitter().count = 0;
  fitter().have_last = false;
  fitter().helical = get_int(SV_ARCFIT_HELICAL) != 0;
  fitter().plane_setting = get_int(SV_ARCFIT_PLANES);
  fitter().min_points = std::max(arcfit_min_points, get_int(SV_ARCFIT_MIN_CNT));
  double floor_tolerance = get_number(SV_ARCFIT_TOL, 0);
  double tolerance = floor_tolerance;
  if (context && context->parameters[param_tolerance_source].int_value == 2) {
    tolerance = fitter().tolerance;
    if (is_set(SV_PART_TOL, 0)) tolerance = get_number(SV_PART_TOL, 0);
    if (is_set(SV_CONT_TOL, 0) && get_number(SV_CONT_TOL, 0) < tolerance) tolerance = get_number(SV_CONT_TOL, 0);
    tolerance = std::max(tolerance, floor_tolerance);
  }
  if (tolerance <= 0) {
    runtime_warning(message_text(MSG_ARCFIT_TOLERANCE));
    tolerance = 0.01;
  }
  fitter().tolerance = tolerance;
  if (get_int(SV_ARCS_CTRL_BYPLANE) < fitter().plane_setting) runtime_warning(message_text(MSG_ARCS_BY_PLANE));

  const int32_t* list = block_field_list(BLOCK_CIRCULAR_MOTION);
  int32_t n = 0;
  for (int32_t i = 0; list && list[i] != FIELD_END && n < arcfit_record_fields - 1; ++i) {
    record_field& field = fitter().arc_template[n++];
    field = record_field{};
    field.variable = list[i];
    field.set = 1;
  }
  fitter().arc_template[n] = record_field{};
  fitter().arc_template[n].variable = FIELD_END;
}

int32_t arcfit_push(post_context* context, const record_field* fields) {
  if (fitter().count >= arcfit_ring_size && !arcfit_process(context, false)) return 0;
  ring_entry& entry = fitter().ring[fitter().write];
  int32_t n = 0;
  for (; fields[n].variable != FIELD_END && n < arcfit_record_fields - 1; ++n) entry.fields[n] = fields[n];
  entry.fields[n] = record_field{};
  entry.fields[n].variable = FIELD_END;
  entry.block_num = 0;
  entry.output = false;
  // An empty coordinate keeps the previous point's.
  if (!fitter().have_last) {
    get_point_vars(SV_X_LASTPOS, fitter().last_reference);
    if (arc_links().from_output) arc_links().from_output(fitter().last_reference);
    fitter().have_last = true;
  }
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i) {
    const record_field& field = fields[i];
    if (field.variable == SV_BLOCK_NUM && field.set && !field.is_text)
      entry.block_num = static_cast<int32_t>(field.number);
    int32_t axis = field.variable - SV_X_CURPOS;
    if (axis >= 0 && axis < 3 && field.set && !field.is_text) fitter().last_reference[axis] = field.number;
  }
  std::memcpy(entry.reference, fitter().last_reference, sizeof entry.reference);
  double point[3] = {entry.reference[0], entry.reference[1], entry.reference[2]};
  if (arc_links().to_output) arc_links().to_output(point);
  const double x = point[0], y = point[1], z = point[2];
  double* xy = fitter().planes[0][fitter().write];
  double* zx = fitter().planes[1][fitter().write];
  double* yz = fitter().planes[2][fitter().write];
  xy[0] = x, xy[1] = y, xy[2] = z;
  zx[0] = z, zx[1] = x, zx[2] = y;
  yz[0] = y, yz[1] = z, yz[2] = x;
  fitter().write = wrap(fitter().write + 1);
  ++fitter().count;
  return 1;
}

int32_t arcfit_process(post_context* context, bool all) {
  do {
    if (fitter().count <= 0) break;
    if (!process_round(context)) return 0;
  } while (all);
  return 1;
}

int32_t arcfit_count() { return fitter().count; }
double arcfit_tolerance() { return fitter().tolerance; }
