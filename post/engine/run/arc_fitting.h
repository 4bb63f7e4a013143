#pragma once
// Arc fitting of linear motions: while it is on, plain LINEAR MOTION records are collected in a
// ring of 256 and runs of consecutive points on a circle (or, when allowed, on a helix) are given
// to the post as one CIRCULAR MOTION block; every other point runs as its LINEAR MOTION. Fits are
// tried in plane 11 (XY) and, with ARCFIT_PLANES 3, in planes 12 (ZX) and 13 (YZ).
//
// Callers: the run control calls arcfit_start when a procedure of at most three axes starts with
// ARCFIT_PLANES other than 1, hands each LINEAR MOTION record of qualifier 0 that is not rapid to
// arcfit_push, and calls arcfit_process(all) before any other record and at the end of a segment.
// Blocks run through arc_links().run_block (arcs.h); a fitted arc also sets RADIUS_, ST_ANG and
// END_ANG and adds the time and extents of the motions it replaces.

#include <cstdint>

#include "post/engine/run/toolpath_file.h"

struct post_context;

constexpr int32_t arcfit_ring_size = 256;
constexpr int32_t arcfit_min_points = 6;
// The fields of a LINEAR MOTION record and its closing entry.
constexpr int32_t arcfit_record_fields = 24;

// The planes: the plane's two coordinates first, the third last.
enum arcfit_plane : int32_t { ARCFIT_PLANE_XY = 11, ARCFIT_PLANE_ZX = 12, ARCFIT_PLANE_YZ = 13 };

// The result of one fit.
struct arc_candidate {
  int32_t start;  // ring index
  int32_t count;
  double centre[2];
  double radius;
  bool counterclockwise;
  double middle_cos;  // direction from the centre to the middle of the arc
  double middle_sin;
  double mean_deviation;
  double mean_abs_deviation;
  double sweep;  // degrees, signed
  double abs_sweep;
  bool accepted;
  bool helical;
};

// One buffered point of the ring.
struct ring_entry {
  record_field fields[arcfit_record_fields];
  int32_t block_num;
  double reference[3];  // the point as the record gives it
  bool output;
};

// What the arc fitter keeps (a session holds it).
struct arc_fitter_state {
  ring_entry ring[arcfit_ring_size];
  // The points in the output coordinate system, once per plane: the plane's two coordinates
  // first. Plane 11 holds (x, y, z), plane 12 (z, x, y), plane 13 (y, z, x).
  double planes[3][arcfit_ring_size][3];
  int32_t read = 0;
  int32_t write = 0;
  int32_t count = 0;
  bool helical = false;
  int32_t plane_setting = 0;
  int32_t min_points = arcfit_min_points;
  double tolerance = 0;
  record_field arc_template[arcfit_record_fields];
  double last_reference[3] = {0, 0, 0};
  bool have_last = false;
};

// Empties the ring, reads ARCFIT_HELICAL, ARCFIT_PLANES, ARCFIT_MIN_CNT and the tolerance (warning
// 1115 when it is not positive, 0.01 is used) and prepares the CIRCULAR MOTION template; warning
// 1195 when ARCS_CTRL_BYPLANE is smaller than ARCFIT_PLANES.
void arcfit_start(post_context* context);
// Buffers one LINEAR MOTION record (its fields as read, ended by -1); a full ring runs one round
// first. 0 when a block failed.
int32_t arcfit_push(post_context* context, const record_field* fields);
// Rounds while points are buffered (all) or one round: 0 when a block failed.
int32_t arcfit_process(post_context* context, bool all);
// Points buffered now.
int32_t arcfit_count();
double arcfit_tolerance();
