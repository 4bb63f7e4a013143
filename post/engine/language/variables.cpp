#include "post/engine/language/variables.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/language_session.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/memory_pool.h"
#include "post/engine/language/name_table.h"
#include "post/engine/language/vocabulary.h"

namespace {

system_variable_store& store() { return current_language_session().system_variables; }

post_context* current() { return engine().current_post; }

int32_t value_type_of(int32_t format_type) { return format_type == FMT_CHARACTER ? VALUE_TEXT : VALUE_NUMBER; }

bool is_user_number(const post_context* context, int32_t number) {
  return context && number >= 0 && number < context->user_count;
}

// The record that carries a number: a user record, a system row, or row 0 for -1 and 200000.
post_variable* base_record(int32_t number) {
  const system_variable_store& system = store();
  // Rows past the last are empty, and no other number falls among them.
  uint32_t row = static_cast<uint32_t>(number) - static_cast<uint32_t>(first_system_variable);
  if (row < static_cast<uint32_t>(max_system_rows)) return system.rows[row];
  if (number == -1 || number == all_variables) return system.count > 0 ? system.rows[0] : nullptr;
  post_context* context = current();
  if (is_user_number(context, number)) return context->user_variables[number];
  return nullptr;
}

int32_t find_user_variable(const post_context* context, const char* name) {
  if (!context || !name) return -1;
  for (int32_t n = 0; n < context->user_count; ++n) {
    const post_variable* record = context->user_variables[n];
    if (record && record->name && equal_nocase(record->name, name)) return n;
  }
  return -1;
}

// The records a flag setter touches: every variable for 200000, else every element.
void for_each_record(int32_t number, const std::function<void(post_variable&)>& apply) {
  post_context* context = current();
  if (number == all_variables) {
    for (int32_t i = 0; i < store().count; ++i) apply(*store().rows[i]);
    if (context)
      for (int32_t n = 0; n < context->user_count; ++n) apply(*context->user_variables[n]);
    return;
  }
  post_variable* record = base_record(number);
  if (!record) return;
  if (record->array_flag && record->array_size >= 2 && is_user_number(context, number)) {
    for (int32_t i = 0; i < record->array_size && number + i < context->user_count; ++i)
      apply(*context->user_variables[number + i]);
    return;
  }
  apply(*record);
}

const format_record* format_of(const post_variable& record) {
  post_context* context = current();
  if (!context || record.format_type < 0 || record.format_type >= format_type_count) return nullptr;
  return &context->formats[record.format_type];
}

// The text, cut to the record's room.
void copy_text(post_variable& record, const char* text) {
  size_t length = text ? strnlen(text, sizeof record.text_value - 1) : 0;
  if (length > 0) std::memcpy(record.text_value, text, length);
  record.text_value[length] = '\0';
}

// A number as "%02d" prints it: at least two characters, a single digit after a "0".
char* two_digits(char* out, int value) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  if (end - digits < 2) *out++ = '0';
  std::memcpy(out, digits, static_cast<size_t>(end - digits));
  return out + (end - digits);
}

// The other members of the record's group take its value and set flag.
void spread_to_group(const post_variable& record, bool text) {
  if (!record.group) return;
  for (identical_member* member = record.group->members; member; member = member->next) {
    if (member->number == record.number) continue;
    post_variable* other = variable_record(member->number, 0);
    if (!other || other == &record) continue;
    if (text)
      copy_text(*other, record.text_value);
    else
      other->number_value = record.number_value;
    other->set = record.set;
    other->has_value = true;
  }
}

bool setting_on(int32_t number) { return get_number(number, 0) != 0; }

}  // namespace

void init_system_variables() {
  memory_pool* pool = global_pool();
  store().index = name_table_create(pool, 256, true);
  auto* rows = static_cast<post_variable*>(
      pool_alloc(pool, sizeof(post_variable) * system_variable_row_count, 16));
  store().count = 0;
  if (!rows || !store().index) return;
  for (int32_t i = 0; i < system_variable_row_count; ++i) {
    post_variable& record = rows[i];
    record.number = first_system_variable + i;
    record.name = system_variable_table[i].name;
    record.format_type = system_variable_table[i].format_type;
    record.value_type = value_type_of(record.format_type);
    record.compare_formatted = is_compare_formatted_variable(record.number);
    name_table_add(store().index, record.name, record.number, &record);
    store().rows[i] = &record;
  }
  store().count = system_variable_row_count;
}

int32_t system_variable_count() { return store().count; }

void set_lookup_procedure(const char* procedure_name) { store().lookup_procedure = procedure_name ? procedure_name : ""; }

int32_t find_variable(const char* name) {
  if (!name) return -1;
  if (const name_entry* entry = name_table_find(store().index, name))
    return is_hidden_variable(entry->number) ? -1 : entry->number;
  post_context* context = current();
  if (!store().lookup_procedure.empty()) {
    std::string scoped = store().lookup_procedure + "." + name;
    int32_t number = find_user_variable(context, scoped.c_str());
    if (number >= 0) return number;
  }
  return find_user_variable(context, name);
}

int32_t create_user_variable(post_context* context, const char* name, int32_t size, int32_t format_type) {
  if (!context || !name || format_type < 0 || format_type >= format_type_count) return -1;
  const name_entry* system = name_table_find(store().index, name);
  if ((system && !is_hidden_variable(system->number)) || find_user_variable(context, name) >= 0)
    return record_first_error("variable already defined"), -1;
  if (size < 1) size = 1;
  if (context->user_count + size >= max_user_records) return record_first_error("too many user variables"), -1;
  auto* records = static_cast<post_variable*>(
      pool_alloc(&context->pool, sizeof(post_variable) * static_cast<size_t>(size), 16));
  if (!records) return -1;
  const char* copy = pool_strdup(&context->pool, std::strlen(name), name);
  if (!copy) return -1;
  int32_t first = context->user_count;
  for (int32_t i = 0; i < size; ++i) {
    post_variable& record = records[i];
    record.number = first + i;
    record.name = i == 0 ? copy : nullptr;
    record.value_type = value_type_of(format_type);
    record.array_flag = size > 1;
    record.array_size = size >= 2 ? size : 0;
    record.format_type = format_type;
    context->user_variables[first + i] = &record;
  }
  context->user_count += size;
  return first;
}

int32_t add_interaction_variable(post_context* context, int32_t number, int32_t kind, const char* prompt,
                                 bool has_initial, double initial_number, const char* initial_text) {
  if (!context) return 0;
  if (context->interaction_count >= max_interaction_variables)
    return record_first_error("too many interaction variables");
  post_variable* record = base_record(number);
  if (!record) return 0;
  record->interaction_kind = kind;
  record->set = true;
  record->has_value = true;
  if (has_initial) {
    if (record->value_type == VALUE_TEXT) {
      const char* text = initial_text ? initial_text : "";
      record->initial_text = pool_strdup(&context->pool, std::strlen(text), text);
      copy_text(*record, text);
    } else {
      record->initial_number = initial_number;
      record->number_value = initial_number;
    }
  }
  const char* text = prompt ? prompt : "";
  record->prompt = pool_strdup(&context->pool, std::strlen(text), text);
  context->interaction_variables[context->interaction_count++] = number;
  return 1;
}

int32_t add_report_variable(const char* name, int32_t format_type) {
  if (!name || !store().index) return -1;
  if (const name_entry* entry = name_table_find(store().index, name))
    return entry->number >= first_report_variable ? entry->number : -1;
  if (store().count >= max_system_rows) {
    report_error(MSG_TOO_MANY_SYSTEM_VARIABLES);
    return -1;
  }
  memory_pool* pool = global_pool();
  auto* record = static_cast<post_variable*>(pool_alloc(pool, sizeof(post_variable), 16));
  const char* copy = record ? pool_strdup(pool, std::strlen(name), name) : nullptr;
  if (!copy) return -1;
  record->number = first_system_variable + store().count;
  record->name = copy;
  record->format_type = format_type;
  record->value_type = value_type_of(format_type);
  name_table_add(store().index, copy, record->number, record);
  store().rows[store().count++] = record;
  return record->number;
}

void clear_report_variables() {
  for (int32_t i = system_variable_row_count; i < store().count; ++i) {
    post_variable& record = *store().rows[i];
    record.set = false;
    record.has_value = false;
    record.number_value = 0;
    record.text_value[0] = '\0';
  }
}

post_variable* variable_record(int32_t number, int32_t index) {
  // A system variable, the most frequent, straight from its row.
  uint32_t row = static_cast<uint32_t>(number) - static_cast<uint32_t>(first_system_variable);
  post_variable* record = row < static_cast<uint32_t>(max_system_rows) ? store().rows[row] : base_record(number);
  if (!record || !record->array_flag || record->array_size < 2) return record;
  post_context* context = current();
  if (index >= 1 && index <= record->array_size && is_user_number(context, number + index - 1))
    return context->user_variables[number + index - 1];
  report_error(MSG_ARRAY_INDEX);
  return record;
}

double get_number(int32_t number, int32_t index) {
  const post_variable* record = variable_record(number, index);
  return record ? record->number_value : 0;
}

const char* get_text(int32_t number, int32_t index) {
  const post_variable* record = variable_record(number, index);
  return record ? record->text_value : "";
}

bool is_set(int32_t number, int32_t index) {
  const post_variable* record = variable_record(number, index);
  return record && record->set;
}

bool has_value(int32_t number, int32_t index) {
  const post_variable* record = variable_record(number, index);
  return record && record->has_value;
}

int32_t get_int(int32_t number) {
  double rounded = std::floor(get_number(number, 0) + 0.5);
  if (!(rounded >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (rounded > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

const char* get_name(int32_t number) {
  const post_variable* record = base_record(number);
  return record && record->name ? record->name : "";
}

int32_t get_value_type(int32_t number) {
  const post_variable* record = base_record(number);
  return record ? record->value_type : VALUE_NUMBER;
}

bool is_array(int32_t number) {
  const post_variable* record = base_record(number);
  return record && record->array_flag;
}

int32_t get_format_type(int32_t number) {
  const post_variable* record = base_record(number);
  return record ? record->format_type : -1;
}

bool is_modal(int32_t number) {
  const post_variable* record = base_record(number);
  return record && record->modal;
}

identical_group* get_group(int32_t number) {
  const post_variable* record = base_record(number);
  return record ? record->group : nullptr;
}

int32_t get_interaction_kind(int32_t number) {
  const post_variable* record = base_record(number);
  return record ? record->interaction_kind : INTERACTION_NONE;
}

int32_t format_variable(post_context* context, int32_t number, int32_t index, std::string& out) {
  out.clear();
  const post_variable* record = variable_record(number, index);
  if (!record || !context) return 0;
  if (record->value_type == VALUE_TEXT) {
    out = record->text_value;
    return 1;
  }
  if (record->format_type < 0 || record->format_type >= format_type_count) return 0;
  const char* name = record->name && !record->array_flag ? record->name : get_name(number);
  return format_number(&context->formats[record->format_type], record->number_value, name, out);
}

void set_number(int32_t number, int32_t index, double value) {
  post_variable* record = variable_record(number, index);
  if (!record) return;
  bool compared = record->compare_formatted && record->has_value;
  const format_record* format = compared || record->always_formatted ? format_of(*record) : nullptr;
  // A variable compared as printed is set only when its print changes.
  const char* name = record->name && !record->array_flag ? record->name : nullptr;
  if (!(compared && format && same_printed_text(*format, record->number_value, value, name ? name : get_name(number))))
    record->set = true;
  double old_value = record->number_value;
  record->number_value = record->always_formatted && format ? round_as_printed(format, value) : value;
  record->has_value = true;

  auto on = [value] { return std::floor(value + 0.5) != 0; };
  switch (record->number) {
    case SV_TRACE_LINENO: engine().trace_lines = on(); break;
    case SV_TRACE_TPBLOCK: engine().trace_blocks = on(); break;
    case SV_TRACE_EXECUTE: engine().trace_execute = on(); break;
    case SV_TRACE_SINGLESTEP: engine().trace_single_step = on(); break;
    case SV_M5_RTCP_M128: {
      engine_state& state = engine();
      if (record->number_value != old_value && state.output_frame_switch) state.output_frame_switch();
      break;
    }
    default: break;
  }
  if (record->group) spread_to_group(*record, false);
}

void set_text(int32_t number, int32_t index, const char* text) {
  if (!text) text = "";
  size_t length = strnlen(text, static_cast<size_t>(max_text_length) + 1);
  if (length > static_cast<size_t>(max_text_length)) {
    report_error(MSG_TEXT_TOO_LONG);
    return;
  }
  post_variable* record = variable_record(number, index);
  if (!record) return;
  if (!(record->compare_formatted && record->has_value && std::strcmp(record->text_value, text) == 0))
    record->set = true;
  // The text may be the variable's own.
  std::memmove(record->text_value, text, length);
  record->text_value[length] = '\0';
  record->has_value = true;
  if (record->group) spread_to_group(*record, true);
  if (record->number == SV_MOVE_TO_SAFE && *text && engine().move_to_safe) engine().move_to_safe(text);
}

void set_time_text(int32_t number, int32_t index, double minutes) {
  double hours = std::floor(minutes / 60);
  double rest = minutes - hours * 60;
  double whole_minutes = std::floor(rest);
  double seconds = std::floor((rest - whole_minutes) * 60 + 0.5);
  // "hh:mm:ss", each at least two digits.
  char text[64];
  char* p = two_digits(text, static_cast<int>(hours));
  *p++ = ':';
  p = two_digits(p, static_cast<int>(whole_minutes));
  *p++ = ':';
  p = two_digits(p, static_cast<int>(seconds));
  *p = '\0';
  set_text(number, index, text);
}

void set_modal(int32_t number, bool value) {
  for_each_record(number, [&](post_variable& record) { record.modal = value; });
}

void set_always_formatted(int32_t number, bool value) {
  for_each_record(number, [&](post_variable& record) { record.always_formatted = value; });
}

void set_format_type(int32_t number, int32_t format_type) {
  if (format_type < 0 || format_type >= format_type_count) return;
  for_each_record(number, [&](post_variable& record) {
    record.format_type = format_type;
    record.value_type = value_type_of(format_type);
  });
}

void set_set_flag(int32_t number, int32_t index, bool value) {
  if (number == all_variables) {
    for_each_record(number, [&](post_variable& record) { record.set = value; });
    return;
  }
  post_variable* record = variable_record(number, index);
  if (!record) return;
  record->set = value;
  if (!record->group) return;
  for (identical_member* member = record->group->members; member; member = member->next)
    if (post_variable* other = variable_record(member->number, 0)) other->set = value;
}

void set_set_flag_all_elements(int32_t number, bool value) {
  for_each_record(number, [&](post_variable& record) { record.set = value; });
}

void set_group(int32_t number, identical_group* group) {
  for_each_record(number, [&](post_variable& record) { record.group = group; });
}

double get_z_reversed(int32_t number) {
  double value = get_number(number, 0);
  return setting_on(SV_REVERSE_Z_AXIS) ? -value : value;
}

void set_z_reversed(int32_t number, double value) {
  set_number(number, 0, setting_on(SV_REVERSE_Z_AXIS) ? -value : value);
}

void set_reversed(int32_t number, double value) {
  bool negate = false;
  switch (number) {
    case SV_ARC_ANG: case SV_END_ANG: case SV_ST_ANG: negate = setting_on(SV_REVERSE_ANG); break;
    case SV_X_CENTER: case SV_X_CURPOS: negate = setting_on(SV_REVERSE_X_AXIS); break;
    case SV_Y_CENTER: case SV_Y_CURPOS: negate = setting_on(SV_REVERSE_Y_AXIS); break;
    case SV_Z_CENTER: case SV_Z_CURPOS: negate = setting_on(SV_REVERSE_Z_AXIS); break;
    default: break;
  }
  set_number(number, 0, negate ? -value : value);
}

double get_machine_a(int32_t number) {
  double value = get_number(number, 0) + get_number(SV_M5_A_ZERO, 0);
  return setting_on(SV_M5_A_REVERSED) ? -value : value;
}

double get_machine_b(int32_t number) {
  double value = get_number(number, 0) + get_number(SV_M5_B_ZERO, 0);
  return setting_on(SV_M5_B_REVERSED) ? -value : value;
}

void set_from_machine_a(int32_t number, double angle) {
  if (!engine().machine_axis_active[0]) return;
  double value = setting_on(SV_M5_A_REVERSED) ? -angle : angle;
  set_number(number, 0, value - get_number(SV_M5_A_ZERO, 0));
}

void set_from_machine_b(int32_t number, double angle) {
  if (!engine().machine_axis_active[1]) return;
  double value = setting_on(SV_M5_B_REVERSED) ? -angle : angle;
  set_number(number, 0, value - get_number(SV_M5_B_ZERO, 0));
}

void set_feed(double value) {
  set_number(SV_MCH_FEED, 0, std::fabs(value));
  engine().feed_negative = value < 0;
}

double get_feed() {
  double value = get_number(SV_MCH_FEED, 0);
  return engine().feed_negative ? -value : value;
}
