#include "post/engine/run/nc_reports.h"

int32_t load_report_template(post_context*, const char*) { return 0; }
report_template* find_report_template(post_context*, const char*) { return nullptr; }
int32_t open_report(post_context*, const char*, const char*) { return 0; }
int32_t write_report_row(post_context*, const char*) { return 0; }
int32_t close_report(post_context*, const char*) { return 0; }
const char* report_path(int32_t) { return ""; }
bool report_open(int32_t) { return false; }
void set_image_encoder_hook(image_encoder_hook) {}
void set_root_path_hook(root_path_hook) {}
void set_report_image_folder(const char*) {}
void report_after_block(post_context*, int32_t, int32_t, const procedure_node*) {}
void close_reports() {}
void release_report_templates(post_context*) {}
