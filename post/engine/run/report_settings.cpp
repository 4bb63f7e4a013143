#include "post/engine/run/report_settings.h"

void read_report_settings(const char*) {}
int32_t xml_parameter_count() { return 0; }
const xml_parameter* xml_parameter_at(int32_t) { return nullptr; }
int32_t xml_fixed_variable(int32_t) { return -1; }
int32_t read_report_template(post_context*, const char*) { return 0; }
void clear_report_template() {}
const report_parameter* tape_report_values() { return nullptr; }
const report_parameter* toolpath_report_values(const toolpath_node*) { return nullptr; }
const report_parameter* procedure_report_values(const procedure_node*) { return nullptr; }
const char* toolpath_report_name(const toolpath_node*) { return ""; }
const char* procedure_report_name(const procedure_node*) { return ""; }
void apply_report_values(const report_parameter*, report_value_effects*) {}
