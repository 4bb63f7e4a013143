#include "post/engine/run/run_control.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/language/checks.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/traces.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/arc_fitting.h"
#include "post/engine/run/arcs.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/drill_cycles.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/motion.h"
#include "post/engine/run/nc_output.h"
#include "post/engine/run/nc_reports.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/report_settings.h"
#include "post/engine/run/simulation_export.h"
#include "post/engine/run/subroutines.h"
#include "post/engine/run/toolpath_file.h"

namespace {

constexpr int32_t MSG_NO_TOOLPATH = 1164;
constexpr double max_tolerance = 0.1;


bool equal_name(const char* a, const char* b) { return equal_nocase(a ? a : "", b ? b : ""); }

// Report values of the tape, a toolpath or a procedure; the procedure identifier and the air feed
// they carry are kept for the run.
void apply_reports(const report_parameter* list) {
  if (!list) return;
  report_value_effects effects;
  apply_report_values(list, &effects);
  if (effects.has_procedure_uid)
    std::snprintf(run().procedure_identifier, sizeof run().procedure_identifier, "%s", effects.procedure_uid);
  if (effects.has_air_feed) {
    set_air_feed_value(effects.air_feed);
    set_air_feed(true);
  }
}

// Reads a record's fields: 1, or 0 after message 1110.
int32_t read_fields(record_ref record, record_field* fields, int32_t* code, int32_t* qualifier) {
  return read_record(record, fields, code, qualifier) ? 1 : 0;
}

// PROC_NAME of a BEGINNING OF PROC record read ahead (a text field runs to the ',' that a line
// end follows); nothing is reported for a record that is not run yet.
std::string procedure_name(record_ref begin) {
  const char* field = find_record_field(begin, SV_PROC_NAME, BLOCK_BEGINNING_OF_PROC);
  if (!field || *field != '"') return "";
  std::string name;
  for (const char* p = field + 1; *p && !(*p == ',' && (p[1] == '\n' || p[1] == '\r' || p[1] == '\0')); ++p) name += *p;
  return name;
}

// The block of a record run with the record's own fields; without the record the block runs with
// no record.
int32_t run_record_or_block(post_context* context, record_ref record, int32_t code) {
  if (record) return execute_toolpath_record(context, record);
  return run_block(context, code, 0, nullptr);
}

// Spindle, feed and coolant in force for the procedure, without running their blocks.
void set_procedure_state(post_context* context, const procedure_node* procedure) {
  record_field fields[max_record_fields];
  int32_t code = 0, qualifier = 0;
  int32_t block_num = engine().last_block_num;
  if (procedure->spin && read_fields(procedure->spin, fields, &code, &qualifier)) {
    for (int32_t i = 0; fields[i].variable != FIELD_END; ++i) {
      if (!fields[i].set) continue;
      if (fields[i].variable == SV_SPIN_SPEED && !fields[i].is_text) set_number(SV_SPIN_SPEED, 0, fields[i].number);
      if (fields[i].variable == SV_SPIN_DIR) set_text(SV_SPIN_DIR, 0, fields[i].text);
    }
  }
  if (procedure->feed && read_fields(procedure->feed, fields, &code, &qualifier)) {
    complete_first_feed(procedure->feed, fields);
    for (int32_t i = 0; fields[i].variable != FIELD_END; ++i)
      if (fields[i].variable == SV_MCH_FEED && fields[i].set && !fields[i].is_text) set_feed(fields[i].number);
    set_set_flag(SV_MCH_FEED, 0, true);
  } else if (procedure->part_number > 0) {
    set_set_flag(SV_MCH_FEED, 0, true);
  }
  if (procedure->coolant && read_fields(procedure->coolant, fields, &code, &qualifier)) handle_coolant(context, fields);
  engine().last_block_num = block_num;
  start_procedure_times();
}

int32_t run_procedure(post_context* context, run_entry& entry) {
  procedure_node* procedure = entry.procedure;
  // 1. The procedure becomes the current one.
  run().procedure = procedure;
  run().entry = &entry;
  procedure->run_link = &entry;
  set_set_flag(SV_CUTCOM_ON, 0, false);
  set_set_flag(SV_CUTCOM_OFF, 0, false);
  set_number(SV_PROC_CNT, 0, ++run().procedure_counter);
  set_air_feed(false);
  start_procedure_times();
  // 2. Transformed copies.
  bool copy = entry.parent != nullptr;
  set_number(SV_PROC_IS_TRANSF, 0, copy ? 1 : 0);
  set_number(SV_PROC_IS_SOURCE, 0, !copy && procedure->referenced ? 1 : 0);
  run().subroutines_expanded = false;
  block_state().copy_frame_active = false;
  bool subroutine_mode = transformation_subroutine_mode(entry);
  run().subroutine_mode = subroutine_mode;
  // 3. The start of the procedure.
  set_next_procedure_tool(procedure->next_tool ? procedure->next_tool->record : nullptr);
  if (procedure->axis_change && !execute_toolpath_record(context, procedure->axis_change)) return 0;
  run().multitool_part = procedure->part_number >= 2 ? procedure->part_number : 0;
  if (!run().multitool_part) {
    apply_reports(procedure_report_values(procedure));
  } else {
    std::string identifier = std::string(run().procedure_identifier) + " (tool " + std::to_string(run().multitool_part) + ")";
    int32_t variable = xml_fixed_variable(XML_ROLE_PROC_UID);
    if (variable >= 0) set_text(variable, 0, identifier.c_str());
  }
  set_procedure_state(context, procedure);
  set_set_flag(SV_LIN_MOV, 0, true);
  set_set_flag(SV_MOTION_CODE, 0, true);
  if (!execute_toolpath_record(context, procedure->begin)) return 0;
  const char* name = get_text(SV_PROC_NAME, 0);
  run().connection_procedure = equal_name(name, "CONNECT");
  // The following procedure is noted by its whole name, without case; none follows the last.
  run().next_is_connection = procedure->next && equal_name(procedure_name(procedure->next->begin).c_str(), "CONNECT");
  block_run_state& state = block_state();
  const frame_value base_origin = state.origin, base_inverse = state.origin_inverse;
  if (copy && !subroutine_mode) {
    set_copy_frame(entry);
    if (procedure->origin && state.ucs_changed && !execute_toolpath_record(context, procedure->origin)) return 0;
  } else if (entry.origin_changes_here && procedure->origin) {
    if (!execute_toolpath_record(context, procedure->origin)) return 0;
  } else if (entry.previous_was_copy && procedure->origin) {
    record_field fields[max_record_fields];
    int32_t code = 0, qualifier = 0;
    if (read_fields(procedure->origin, fields, &code, &qualifier)) before_origin_change(fields);
    if (state.ucs_changed && !execute_toolpath_record(context, procedure->origin)) return 0;
  }
  run().tool_change_run = false;
  if (entry.tool_changes_here && procedure->first_tool_change) {
    record_ref group = entry.next_group_tool ? entry.next_group_tool->record : first_tool_reference();
    set_next_group_tool(group);
    run().moved_to_safe = false;
    if (!execute_toolpath_record(context, procedure->first_tool_change->record)) return 0;
    run().tool_change_run = true;
  }
  if (!run_block(context, BLOCK_START_PROC, 0, nullptr)) return 0;
  if (!handle_axis_resets(context)) return 0;
  if (run().tool_change_run && !run().moved_to_safe && engine().move_to_safe && !engine().move_to_safe("XYZAB"))
    return 0;
  // 4. A reconfiguration asked for by the post.
  if (get_int(SV_REQUEST_RECONFIG) != 0) {
    if (!run_block(context, BLOCK_RECONFIG_MACHINE, 0, nullptr)) return 0;
    set_number(SV_REQUEST_RECONFIG, 0, 0);
  }
  // 5. Arc fitting for procedures of at most three axes.
  run().arc_fitting = get_int(SV_AXIS_NUM) <= 3 && get_int(SV_ARCFIT_PLANES) != 1;
  if (run().arc_fitting) arcfit_start(context);
  // 6. The rotary feed limits.
  set_feed_limits();
  // 7. The motion records up to END OF PROC, one segment at a time. In subroutine mode the
  // procedure's subroutine starts after the connection to its first segment; a copy whose source
  // has one already is written as its call.
  auto first_motion = [&]() -> int32_t {
    return subroutine_mode ? start_transformation_subroutine(context, entry) : 1;
  };
  if (!run_motion_segments(context, procedure, first_motion)) return 0;
  if (run().arc_fitting && !arcfit_process(context, true)) return 0;
  // 8. The end of the procedure: an open transformation subroutine ends and is called.
  if (!end_transformation_subroutine(context, entry)) return 0;
  record_ref end = procedure->end && record_code(procedure->end) == BLOCK_END_OF_PROC ? procedure->end : nullptr;
  int32_t ok = run_record_or_block(context, end, BLOCK_END_OF_PROC);
  if (copy) {
    // The next procedure starts from the frame the copies were made from.
    state.origin = base_origin;
    state.origin_inverse = base_inverse;
  }
  state.copy_frame_active = false;
  return ok;
}

int32_t run_tape(post_context* context) {
  toolpath_index& index = tp_index();
  apply_reports(tape_report_values());
  if (!run_record_or_block(context, index.beginning_of_tape, BLOCK_BEGINNING_OF_TAPE)) return 0;
  load_machine_speeds(context);
  if (get_int(SV_TRANSF_MODE) != 0) {
    int32_t subroutines = 0;
    for (const subroutine_node* sub = index.first_subroutine; sub; sub = sub->next) ++subroutines;
    if (!open_transformation_buffer(subroutines)) return 0;
  }
  set_text(SV_MOVE_TO_SAFE, 0, "XYZAB");
  if (error_occurred()) return 0;
  for (run_entry& entry : index.run_list) {
    if (entry.kind == RUN_END) break;
    int32_t ok = 1;
    switch (entry.kind) {
      case RUN_TOOLPATH_START:
        apply_reports(toolpath_report_values(entry.toolpath));
        ok = run_record_or_block(context, entry.toolpath->begin, BLOCK_BEGINNING_OF_TLPATH);
        break;
      case RUN_TOOLPATH_END: ok = run_record_or_block(context, entry.toolpath->end, BLOCK_END_OF_TOOLPATH); break;
      case RUN_PROCEDURE: ok = run_procedure(context, entry); break;
      case RUN_TRANSFORMED: ok = run_transformation_procedure(context, entry); break;
      default: break;
    }
    if (!ok || run().stopped) return 0;
  }
  return run_record_or_block(context, index.end_of_tape, BLOCK_END_OF_TAPE);
}

void clear_names() {
  set_text(SV_TP_NAME, 0, "");
  set_text(SV_PROC_LONGNAME, 0, "");
  engine().last_block_num = 0;
}

int32_t fail_run(post_context* context) {
  flush_subroutine_buffer();
  flush_transformation_buffer();
  close_all_outputs();
  // The simulation files keep what was written up to the failure.
  close_simulation_files();
  close_reports();
  clear_names();
  // POST SCRIPT "stopped" runs even after the error that ended the run.
  set_error_occurred(false);
  run_block(context, BLOCK_POST_SCRIPT, 1, nullptr);
  close_trace();
  return 0;
}

record_ref first_run_tool_change(bool last) {
  record_ref found = nullptr;
  for (const run_entry& entry : tp_index().run_list) {
    if (entry.kind == RUN_END) break;
    if (entry.kind != RUN_PROCEDURE || !entry.procedure) continue;
    const tool_change_node* node = last ? entry.procedure->last_tool_change : entry.procedure->first_tool_change;
    if (!node) continue;
    found = node->record;
    if (!last) return found;
  }
  return found;
}

}  // namespace

run_state& run() { return current_session().post_run.run; }

void request_run_stop(post_session& session) { session.stop_request.store(true); }

int32_t execute_toolpath_record(post_context* context, record_ref record) {
  if (!context || !record) return 0;
  // 1. Progress (a body read again counts once), and the host's stop request.
  if (!reading_body_again()) {
    ++run().progress_counter;
    if (run().progress_counter % run().progress_interval == 0 && !call_progress(run().progress_counter))
      run().stopped = true;
  }
  if (current_session().stop_request.load()) run().stopped = true;
  if (run().stopped) return 0;
  // 2. The record's fields.
  record_field fields[max_record_fields];
  int32_t code = 0, qualifier = 0;
  if (!read_fields(record, fields, &code, &qualifier)) return 0;
  bool rapid = code == BLOCK_LINEAR_MOTION && rapid_motion_record(record);
  restore_rapid_feed(code, qualifier);
  // 3. Positions of a motion record.
  if (!adjust_layer(context, code, fields)) return 0;
  adjust_motion_positions(code, fields);
  // 4. The arc fitter takes plain feed motions (none that a cutter compensation waits for); any
  // other record runs what it holds first.
  if (run().arc_fitting) {
    if (code == BLOCK_LINEAR_MOTION && qualifier == 0 && !rapid && block_state().cutcom_follow == 0)
      return arcfit_push(context, fields);
    if (!arcfit_process(context, true)) return 0;
  }
  // 5. Before the block.
  if (code == BLOCK_BEGINNING_OF_TAPE) before_beginning_of_tape(fields);
  if (code == BLOCK_ORIGIN_CHANGE) before_origin_change(fields);
  if (code == BLOCK_FEED) complete_first_feed(record, fields);
  // 6. Dispatch.
  switch (code) {
    case BLOCK_BEGINNING_OF_SUB: return handle_beginning_of_sub(context, record, fields);
    case BLOCK_END_OF_SUB: return handle_end_of_sub(context, record, fields);
    case BLOCK_SUBROUTINE_RETURN: return handle_subroutine_return();
    case BLOCK_CIRCULAR_MOTION: return handle_circular_motion(context, qualifier, fields);
    case BLOCK_COOLANT: return handle_coolant(context, fields);
    case BLOCK_CYCLE: return handle_cycle(context, record, qualifier, fields);
    case BLOCK_LINEAR_MOTION: return handle_linear_motion(context, qualifier, fields, rapid);
    case BLOCK_MESSAGE: return handle_message(context, qualifier, fields);
    case BLOCK_ORIGIN_CHANGE: return handle_origin_change(context, qualifier, fields);
    case BLOCK_SUBROUTINE_CALL: return handle_subroutine_call(context, record, fields);
    case BLOCK_TOOL_CHANGE: {
      int32_t tool_qualifier = tool_change_qualifier(record, qualifier, run().multitool_part > 0);
      if (!use_tool(record)) return 0;
      if (!run_block(context, BLOCK_TOOL_CHANGE, tool_qualifier, fields)) return 0;
      set_tool_length(tool_total_length());
      return 1;
    }
    case BLOCK_START_OF_LOOP:
    case BLOCK_END_OF_LOOP:
      print_text("Blocks START LOOP and END LOOP are not supported yet!\n");
      return 1;
    default: return run_block(context, code, qualifier, fields);
  }
}

int32_t run_post(const interaction_item* items, char* output_name, const char* setup_template,
                 const char* tools_template, double tolerance, int32_t report_only) {
  engine_state& state = engine();
  post_context* context = state.current_post;
  // 1. A post and a toolpath.
  if (!context) return report_error(MSG_NO_CURRENT_POST);
  if (!toolpath_loaded()) return report_error(MSG_NO_TOOLPATH);
  // 2. A fresh run, and its options.
  post_session& session = current_session();
  session.begin_run();
  run().report_only = report_only != 0;
  session.stop_request.store(false);
  std::snprintf(state.output_name, sizeof state.output_name, "%s", output_name ? output_name : "");
  // 3. The post prepared for the run. The machine's frames are still the last run's until
  // reset_machine: a change of M5_RTCP_M128 among the defaults and declarations re-expresses
  // nothing.
  state.output_frame_switch = nullptr;
  init_post_variables(context, false);
  apply_declarations(context);
  reset_output(context);
  set_output_report_only(run().report_only);
  clear_errors();
  set_error_occurred(false);
  start_procedures_tools();
  reset_machine();
  start_five_axis_run();
  start_subroutines();
  reset_simulation_export();
  set_number(SV_TP_BLOCKS, 0, tp_index().record_count);
  reset_index_for_run();
  // 4. The host's interaction values.
  for (const interaction_item* item = items; item && item->kind != 0; ++item) {
    if (item->kind == INTERACTION_TEXT)
      set_text(item->variable, 0, item->text);
    else
      set_number(item->variable, 0,
                 get_interaction_kind(item->variable) == INTERACTION_YES_NO ? item->number - 1 : item->number);
  }
  // 5 to 7.
  set_output_unit_factor(context);
  run().tolerance = tolerance > max_tolerance ? max_tolerance : tolerance;
  set_number(SV_SEQ_NUM, 0, get_number(SV_SEQ_START, 0));
  run().progress_interval = tp_index().record_count / 100 + 1;
  run().progress_counter = 0;
  // 8. Buffers and the run list.
  int32_t subroutines = 0;
  for (const subroutine_node* sub = tp_index().first_subroutine; sub; sub = sub->next) ++subroutines;
  if (!open_subroutine_buffer(subroutines)) return fail_run(context);
  resolve_procedure_records();
  if (!build_run_list()) return fail_run(context);
  // 9. The tool-change references.
  set_tool_references(first_run_tool_change(false), first_run_tool_change(true));
  set_next_procedure_tool(first_tool_reference());
  set_next_group_tool(first_tool_reference());
  // 10. Report templates.
  if (setup_template) set_text(SV_TEMPLATE_SETUP, 0, setup_template);
  if (tools_template) set_text(SV_TEMPLATE_TOOLS, 0, tools_template);
  // 11 and 12.
  if (!run_block(context, BLOCK_STARTUP, 0, nullptr)) return fail_run(context);
  set_start_reference_frame();
  // 13 and 14: the report templates load after STARTUP (reports); the arc checks' tolerance.
  set_arc_check_tolerance(get_number(SV_VALIDITY_ERR_VALUE, 0));
  // 15. The tape.
  if (!run_tape(context)) return fail_run(context);
  call_progress(tp_index().record_count);
  // 17 to 20.
  if (!flush_subroutine_buffer()) return fail_run(context);
  if (get_int(SV_TRANSF_MODE) != 0 && !flush_transformation_buffer()) return fail_run(context);
  if (!run_block(context, BLOCK_END_OF_FILE, 0, nullptr)) return fail_run(context);
  close_all_outputs();
  int32_t script = run_block(context, BLOCK_POST_SCRIPT, 0, nullptr);
  // 21 and 22.
  clear_names();
  std::string file_name = get_text(SV_FILE_NAME, 0);
  std::string output_dir = get_text(SV_OUTPUT_DIR, 0);
  if (output_name && (file_name != state.output_name || output_dir != state.output_dir))
    std::snprintf(output_name, run_name_size, "%s%s", output_dir.c_str(), file_name.c_str());
  close_trace();
  // A POST SCRIPT that failed (a system call refused or failing) fails the run.
  return script;
}

int32_t get_run_info(run_info* info) {
  if (!info) return 0;
  *info = run_info{};
  post_context* context = engine().current_post;
  info->record_count = tp_index().record_count;
  if (!context) return 1;
  std::snprintf(info->title, sizeof info->title, "%s", context->title);
  info->simulation = context->parameters[149].int_value;
  const char* name = get_text(SV_MACH_SIM_NAME, 0);
  if (std::strcmp(name, " ") != 0) std::snprintf(info->simulation_name, sizeof info->simulation_name, "%s", name);
  // The machine definition's zero: X_MACH ... may since hold the BEGINNING OF TAPE record's values.
  if (get_int(SV_M5_USE_MACH) != 0)
    for (int32_t k = 0; k < 3; ++k) info->machine_offset[k] = 0.0 - machine().machine_zero[k];
  return 1;
}
