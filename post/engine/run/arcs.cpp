#include "post/engine/run/arcs.h"

namespace {
arc_run_links g_links{};
double g_check_tolerance = 0.0001;
}  // namespace

arc_run_links& arc_links() { return g_links; }
void reset_arc_links() { g_links = arc_run_links{}; }
void set_arc_check_tolerance(double relative) { g_check_tolerance = relative < 0.0001 ? 0.0001 : relative; }
double arc_check_tolerance() { return g_check_tolerance; }
int32_t arc_plane_class_of(const double*) { return ARC_PLANE_ANY; }
void arc_plane_frame(int32_t, const double*, const double*, double*, double*, double* sweep_sign) { *sweep_sign = 1; }
int32_t process_arc(post_context*, int32_t, record_field*, int32_t, const double*, double) { return 1; }
