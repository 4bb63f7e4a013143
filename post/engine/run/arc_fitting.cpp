#include "post/engine/run/arc_fitting.h"

void arcfit_start(post_context*) {}
int32_t arcfit_push(post_context*, const record_field*) { return 1; }
int32_t arcfit_process(post_context*, bool) { return 1; }
int32_t arcfit_count() { return 0; }
double arcfit_tolerance() { return 0.01; }
