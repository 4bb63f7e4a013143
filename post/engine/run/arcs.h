#pragma once
// Arc processing: a CIRCULAR MOTION record is checked and then given to the post as one arc,
// several arcs (split at the axes of its plane or into equal parts no larger than ARCS_MAX_ANGLE)
// or LINEAR MOTION moves within the chordal tolerance, as the post's arc settings ask. Each piece
// fills the record's fields and runs its block through run_block.
//
// Callers: the CIRCULAR MOTION handler of the block executor calls process_arc with the record's
// fields already carried into the output frame; the run control sets the check tolerance after
// STARTUP (set_arc_check_tolerance with VALIDITY_ERR_VALUE). Each arc sets ST_ANG, END_ANG and
// RADIUS_ and adds its machining time and extents here; lines go through run_block as LINEAR
// MOTION records and are timed there.

#include <cstdint>

#include "post/engine/run/toolpath_file.h"

struct post_context;

// Run-time errors given as message 1106 with a number.
constexpr int32_t arc_error_unequal_lines = 10;
constexpr int32_t arc_error_radius = 11;
constexpr int32_t MSG_ARC_INCONSISTENT = 1116;

// Classes of a plane normal.
enum arc_plane_class : int32_t {
  ARC_PLANE_PLUS_Z = 1,
  ARC_PLANE_MINUS_Z = 2,
  ARC_PLANE_PLUS_X = 3,
  ARC_PLANE_MINUS_X = 4,
  ARC_PLANE_PLUS_Y = 5,
  ARC_PLANE_MINUS_Y = 6,
  ARC_PLANE_ANY = 7,
};

// ARCS_CTRL_BYPLANE values.
enum arcs_by_plane : int32_t { DEF_NONE = 1, DEF_XYONLY = 2, DEF_MAJORPLANES = 3, DEF_ANYPLANE = 4 };

// The working description of one arc.
struct arc_record {
  int32_t block_num;
  double sweep;  // degrees, signed
  double normal[3];
  int32_t plane_class;
  double start[3];
  double centre[3];
  double end[3];
  double radius;
};

// What arcs and the arc fitter hand on to the rest of the run: blocks to the block executor,
// machining time and extents to the time and extent rules, points to and from the output
// coordinate system. They are the run's own (run_arc_links); a test may put its own in place.
struct arc_run_links {
  int32_t (*run_block)(post_context* context, int32_t code, int32_t qualifier, record_field* fields);
  void (*add_feed_time)(double minutes);
  void (*widen_extents)(const double point[3]);
  void (*to_output)(double point[3]);
  void (*from_output)(double point[3]);
};
// The current session's links.
arc_run_links& arc_links();
// The run's own links, which every run starts with.
const arc_run_links& run_arc_links();
void reset_arc_links();

// The relative tolerance of the arc checks: the value, at least 0.0001.
void set_arc_check_tolerance(double relative);
double arc_check_tolerance();

// The class of a plane normal and the frame of its plane: first and second axis and the factor
// (1 or -1) of the sweep.
int32_t arc_plane_class_of(const double normal[3]);
void arc_plane_frame(int32_t plane_class, const double normal[3], const double start_vector[3], double first[3],
                     double second[3], double* sweep_sign);

// A CIRCULAR MOTION record with qualifier index Q and its fields. axis_num: AXIS_NUM of the
// procedure; ucs_rotation: the current UCS rotation by rows (null: none); procedure_tolerance: the
// procedure's tolerance T. 1, or 0 after a run-time error or when a block failed.
int32_t process_arc(post_context* context, int32_t qualifier, record_field* fields, int32_t axis_num,
                    const double* ucs_rotation, double procedure_tolerance);
