#include "post/engine/run/toolpath_file.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "post/engine/language/engine_files.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/report_settings.h"

namespace {

toolpath_loading& loading() { return current_session().loading; }

bool is_marker(int32_t entry) { return entry >= FIELD_POINT && entry <= FIELD_GROUP_END; }

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// After a field's ',': the line end directly after it belongs to the field.
const char* after_comma(const char* comma) {
  const char* p = comma + 1;
  if (p[0] == '\r' && p[1] == '\n') return p + 2;
  if (p[0] == '\n') return p + 1;
  return p;
}

// The ',' that ends a text field: the first one directly followed by a line end (or by the end
// of the record); null when there is none.
const char* text_field_end(const char* p) {
  for (; *p; ++p)
    if (*p == ',' && (is_line_end(p[1]) || p[1] == '\0')) return p;
  return nullptr;
}

// The start of the next field after the one at p.
const char* skip_field(const char* p) {
  if (*p == '"') {
    const char* end = text_field_end(p + 1);
    return end ? after_comma(end) : p + std::strlen(p);
  }
  const char* comma = std::strchr(p, ',');
  return comma ? after_comma(comma) : p + std::strlen(p);
}

constexpr ptrdiff_t max_fraction_digits = 61;

// A number as the lexer reads it: an optional '-', digits, an optional '.' and digits. `stop`,
// when given, gets where the number ends.
bool parse_number(const char* p, const char* end, double& value, const char** stop = nullptr) {
  while (p < end && (*p == ' ' || *p == '\t' || is_line_end(*p))) ++p;
  bool negative = p < end && *p == '-';
  if (negative) ++p;
  double whole = 0;
  int32_t digits = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) whole = whole * 10 + (*p - '0');
  if (p < end && *p == '.') {
    const char* point = p;
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) {
    }
    // The fraction read from the point on, at most its first 61 digits, and added to the whole.
    const char* last = p - point > max_fraction_digits + 1 ? point + max_fraction_digits + 1 : p;
    double fraction = 0;
    if (last > point + 1) std::from_chars(point, last, fraction);
    whole += fraction;
  }
  if (digits == 0) return false;
  value = negative ? -whole : whole;
  if (stop) *stop = p;
  return true;
}

void copy_text(char* target, const char* begin, const char* end) {
  size_t n = static_cast<size_t>(end - begin);
  if (n > static_cast<size_t>(max_text_length)) n = max_text_length;
  std::memcpy(target, begin, n);
  target[n] = '\0';
}

// The raw text of a field without surrounding blanks and its leading quote.
void raw_field_text(const record_field& field, const char* begin, const char* end, char* out) {
  if (field.is_text) {
    std::snprintf(out, record_text_size, "%s", field.text);
    return;
  }
  while (begin < end && (*begin == ' ' || *begin == '\t' || is_line_end(*begin))) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || is_line_end(end[-1]))) --end;
  copy_text(out, begin, end);
}

// Reads the field at p into `field`; returns the start of the next one.
const char* read_field(const char* p, record_field& field, const char** raw_begin, const char** raw_end) {
  *raw_begin = *raw_end = p;
  if (*p == '\0') return p;
  if (*p == ',') return after_comma(p);
  if (*p == '"') {
    const char* end = text_field_end(p + 1);
    const char* stop = end ? end : p + std::strlen(p);
    copy_text(field.text, p + 1, stop);
    field.set = 1;
    field.is_text = 1;
    *raw_begin = p + 1;
    *raw_end = stop;
    return end ? after_comma(end) : stop;
  }
  const char* comma = std::strchr(p, ',');
  const char* stop = comma ? comma : p + std::strlen(p);
  *raw_begin = p;
  *raw_end = stop;
  field.set = 1;
  if (!parse_number(p, stop, field.number)) {
    // Not a number: the text is kept as it stands.
    field.is_text = 1;
    copy_text(field.text, p, stop);
  }
  return comma ? after_comma(comma) : stop;
}

bool setting_on(int32_t variable) { return get_number(variable, 0) != 0; }

void update_procedure_maxima() {
  toolpath_index& index = tp_index();
  if (loading().counts.procedure_motions > index.max_procedure_motions) index.max_procedure_motions = loading().counts.procedure_motions;
  if (loading().counts.procedure_sub_calls > index.max_procedure_sub_calls)
    index.max_procedure_sub_calls = loading().counts.procedure_sub_calls;
}

void count_motion() {
  if (!loading().counts.procedure_open) return;
  ++loading().counts.procedure_motions;
  // Kept up to date at every motion, so that a procedure without END OF PROC is counted too.
  update_procedure_maxima();
}

int32_t fail_load(FILE* file, int32_t message) {
  if (file) std::fclose(file);
  free_toolpath_index();
  if (message) report_error(message);
  return 0;
}

bool numeric_variable(int32_t variable) {
  int32_t row = variable - first_system_variable;
  return row >= 0 && row < system_variable_row_count && system_variable_table[row].format_type != FMT_CHARACTER;
}

const char* variable_name(int32_t variable) { return system_variable_table[variable - first_system_variable].name; }

// A record error: message 1110 with where the record or field is (its line when it came from a
// file) and what is wrong with it. Returns false.
bool record_error(int32_t line, const char* what) {
  char where[64] = ": ";
  if (line > 0) std::snprintf(where, sizeof where, ": line %d, ", line);
  runtime_error((std::string(message_text(MSG_TOOLPATH_DATA)) + where + what).c_str());
  return false;
}

// The block code and qualifier index of a record name a row of the block table: the code is a
// block's own row and code + qualifier a row of the same block. The run takes the block and its
// field list from that row.
bool record_code_known(const char* record, int32_t line) {
  int32_t code = record_code(record);
  const char* p = record + 1;
  while (*p && *p != '/' && *p != ',') ++p;
  int32_t qualifier = 0;
  if (*p == '/')
    for (++p; *p >= '0' && *p <= '9'; ++p)
      if (qualifier < 100000) qualifier = qualifier * 10 + (*p - '0');
  char what[128];
  if (code < 0 || code >= block_row_count || block_table[code].qualifier_index != 0) {
    std::snprintf(what, sizeof what, "block code %d is not one of the block table", code);
    return record_error(line, what);
  }
  if (qualifier >= block_row_count - code || block_table[code + qualifier].code != code) {
    std::snprintf(what, sizeof what, "qualifier %d is not one of the block %s", qualifier, block_table[code].display_name);
    return record_error(line, what);
  }
  return true;
}

// A field of a numeric variable holds a number or nothing, and the number is at most
// max_record_number in size. One that holds text (not quoted, not a code), or a number followed
// by more than blanks, would read as something it does not say; one beyond the bound fits none
// of the integers the engine takes from records. Either is reported with its line, counted from
// the line the record begins on (no line for a record given alone).
bool numeric_fields_readable(const char* record, int32_t first_line) {
  const int32_t* list = block_field_list(record_code(record));
  const char* p = std::strchr(record, ',');
  if (!list || !p) return true;
  p = after_comma(p);
  bool code_next = false;
  for (int32_t i = 0; list[i] != FIELD_END && *p; ++i) {
    if (is_marker(list[i])) {
      code_next = list[i] == FIELD_CODE;
      continue;
    }
    const char* next = skip_field(p);
    bool code = code_next;
    code_next = false;
    if (*p == ',' || *p == '"' || code || !numeric_variable(list[i])) {
      p = next;
      continue;
    }
    const char* comma = std::strchr(p, ',');
    const char* stop = comma ? comma : p + std::strlen(p);
    double value = 0;
    const char* number_end = p;
    bool number = parse_number(p, stop, value, &number_end);
    if (number)
      for (; number_end < stop; ++number_end)
        if (*number_end != ' ' && *number_end != '\t' && !is_line_end(*number_end)) number = false;
    bool in_range = std::fabs(value) <= max_record_number;
    if (!number || !in_range) {
      int32_t line = first_line;
      if (line > 0)
        for (const char* c = record; c < p; ++c) line += *c == '\n';
      char text[record_text_size];
      raw_field_text(record_field{}, p, stop, text);
      char what[160];
      std::snprintf(what, sizeof what, "field %s holds \"%.40s\", %s", variable_name(list[i]), text,
                    number ? "out of range" : "not a number");
      return record_error(line, what);
    }
    p = next;
  }
  return true;
}

// Collects the text of one record from the pieces of its lines.
class record_collector {
 public:
  bool active() const { return active_; }
  void start() {
    active_ = true;
    length_ = 0;
  }
  // false when the record does not fit.
  bool append(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      char c = text[i];
      if (c == '\n' && length_ > 0 && text_[length_ - 1] == '\r') --length_;  // CR LF counts as a line end
      if (length_ + 1 >= sizeof text_) return false;
      text_[length_++] = c;
    }
    return true;
  }
  const char* finish() {
    text_[length_] = '\0';
    active_ = false;
    return text_;
  }

 private:
  bool active_ = false;
  size_t length_ = 0;
  char text_[record_collect_size];
};

int32_t file_checked_record(const char* text, int32_t line);

}  // namespace

int32_t load_toolpath_file(const char* name, int32_t buffer_size) {
  free_toolpath_index();
  loading().counts = loader_state{};
  std::string path = std::string(engine().toolpath_dir) + (name ? name : "") + ".KVO2";
  FILE* file = engine_fopen(path.c_str(), "rb");
  if (!file) return report_error(MSG_TOOLPATH_NOT_OPENED);

  toolpath_index& index = tp_index();
  size_t capacity = static_cast<size_t>(buffer_size > 0 ? buffer_size : default_toolpath_buffer_size) + 10;
  index.buffer = static_cast<char*>(std::malloc(capacity));
  if (!index.buffer) return fail_load(file, MSG_NO_MEMORY);
  index.capacity = capacity;

  char piece[toolpath_piece_length + 1];
  if (!std::fgets(piece, sizeof piece, file) || std::strncmp(piece, "027", 3) != 0)
    return fail_load(file, MSG_TOOLPATH_VERSION);
  // The rest of a long version line is no record.
  bool line_ended = std::strchr(piece, '\n') != nullptr;
  while (!line_ended && std::fgets(piece, sizeof piece, file)) line_ended = std::strchr(piece, '\n') != nullptr;

  auto collector = std::make_unique<record_collector>();
  // The line each piece begins on, and the line the collected record began on.
  int32_t next_line = 2;
  int32_t record_line = 0;
  auto file_record = [&] { return file_checked_record(collector->finish(), record_line); };
  while (std::fgets(piece, sizeof piece, file)) {
    size_t n = std::strlen(piece);
    if (n == 0) continue;
    int32_t line = next_line;
    if (piece[n - 1] == '\n') ++next_line;
    if (piece[0] == '/') {
      if (collector->active() && !file_record()) return fail_load(file, 0);
      collector->start();
      record_line = line;
    }
    if (!collector->active()) continue;  // text before the first record
    // A '^' ends the piece's part of the record and stands for a line end.
    const char* caret = static_cast<const char*>(std::memchr(piece, '^', n));
    bool fits = caret ? collector->append(piece, static_cast<size_t>(caret - piece)) && collector->append("\n", 1)
                      : collector->append(piece, n);
    if (!fits) return fail_load(file, MSG_TOOLPATH_DATA);
  }
  if (collector->active() && !file_record()) return fail_load(file, 0);
  if (!split_procedures()) return fail_load(file, 0);
  std::fclose(file);

  // The work arrays of the run, sized by the largest number of motions of one procedure.
  index.work_entries = index.max_procedure_motions + 100;
  size_t entries = static_cast<size_t>(index.work_entries);
  auto take = [entries](size_t entry_size, void*& array) {
    if (entry_size == 0) return true;
    if (entry_size > SIZE_MAX / entries) return false;
    array = std::calloc(entries, entry_size);
    return array != nullptr;
  };
  if (!take(loading().work_entry_sizes[0], index.rotary_records) || !take(loading().work_entry_sizes[1], index.plan_buffers[0]) ||
      !take(loading().work_entry_sizes[1], index.plan_buffers[1]))
    return fail_load(nullptr, MSG_NO_MEMORY);
  index.loaded = true;
  // The toolpath's report values; a missing or bad template is only warned of.
  read_report_template(engine().current_post, name);
  return 1;
}

bool toolpath_loaded() { return tp_index().loaded; }

int32_t add_toolpath_record(const char* text) { return file_checked_record(text, 0); }

namespace {

// Files a record after checking every code and number the run takes from it; line is where the
// record begins in its file (0 for a record given alone).
int32_t file_checked_record(const char* text, int32_t line) {
  if (!text || text[0] != '/') return report_error(MSG_TOOLPATH_DATA);
  if (!record_code_known(text, line) || !numeric_fields_readable(text, line)) return 0;
  toolpath_index& index = tp_index();
  // The record's closing line end gives way to the zero byte that ends it in the buffer, so that a
  // buffer of the file's size holds all of its records.
  size_t length = std::strlen(text);
  if (length > 1 && text[length - 1] == '\n') --length;
  if (!index.buffer || length + 1 > index.capacity - index.used) return report_error(MSG_NO_MEMORY);
  char* record = index.buffer + index.used;
  std::memcpy(record, text, length);
  record[length] = '\0';
  index.used += length + 1;

  int32_t code = record_code(record);
  switch (code) {
    case BLOCK_AXIS_CHANGE:
      index.pending_axis_change = record;
      break;
    case BLOCK_BEGINNING_OF_PROC:
      if (!add_procedure_node(record)) return 0;
      loading().counts.procedure_open = true;
      loading().counts.procedure_had_motion = false;
      loading().counts.procedure_motions = 0;
      loading().counts.procedure_sub_calls = 0;
      break;
    case BLOCK_BEGINNING_OF_SUB:
      if (!add_subroutine_node(record)) return 0;
      loading().counts.in_subroutine = true;
      loading().counts.subroutine_length = 0;
      break;
    case BLOCK_BEGINNING_OF_TAPE:
      index.beginning_of_tape = record;
      break;
    case BLOCK_END_OF_TAPE:
      index.end_of_tape = record;
      break;
    case BLOCK_BEGINNING_OF_TLPATH:
      if (!add_toolpath_node(record)) return 0;
      break;
    case BLOCK_CYCLE:
    case BLOCK_LINEAR_MOTION:
      loading().counts.procedure_had_motion = true;
      count_motion();
      break;
    case BLOCK_END_OF_PROC:
      update_procedure_maxima();
      if (index.last_toolpath && index.last_toolpath->last_procedure) index.last_toolpath->last_procedure->end = record;
      loading().counts.procedure_open = false;
      break;
    case BLOCK_END_OF_SUB:
      if (index.last_subroutine) index.last_subroutine->end = record;
      if (loading().counts.subroutine_length > index.max_subroutine_length)
        index.max_subroutine_length = loading().counts.subroutine_length;
      loading().counts.in_subroutine = false;
      break;
    case BLOCK_END_OF_TOOLPATH:
      if (index.last_toolpath) index.last_toolpath->end = record;
      break;
    case BLOCK_FEED:
      if (!index.first_feeds[0])
        index.first_feeds[0] = record;
      else if (!index.first_feeds[1])
        index.first_feeds[1] = record;
      break;
    case BLOCK_SUBROUTINE_CALL:
      ++loading().counts.procedure_sub_calls;
      update_procedure_maxima();
      break;
    case BLOCK_TOOL_CHANGE:
      if (!add_tool_change(record, loading().counts.procedure_had_motion ? 1 : 0)) return 0;
      break;
    case BLOCK_PROC_TRANS:
      if (!add_transformation(record)) return 0;
      break;
    case BLOCK_PROC_REF:
      if (!add_reference(record)) return 0;
      break;
    default:
      count_motion();
      break;
  }

  ++index.record_count;
  if (loading().counts.in_subroutine) {
    ++index.subroutine_record_count;
    if (code == BLOCK_LINEAR_MOTION) loading().counts.subroutine_length += 1;
    if (code == BLOCK_CIRCULAR_MOTION) loading().counts.subroutine_length += 60;
  }
  return 1;
}

}  // namespace

const char* find_record_field(record_ref record, int32_t variable, int32_t block_code) {
  if (!record) return nullptr;
  const char* p = std::strchr(record, ',');
  const int32_t* fields = block_field_list(block_code);
  if (!p || !fields) return nullptr;
  p = after_comma(p);
  for (int32_t i = 0; fields[i] != FIELD_END; ++i) {
    if (is_marker(fields[i])) continue;
    if (*p == '\0') return nullptr;
    if (fields[i] == variable) return p;
    p = skip_field(p);
  }
  return nullptr;
}

int32_t get_record_field(record_ref record, int32_t variable, int32_t block_code) {
  const char* p = find_record_field(record, variable, block_code);
  if (!p) return 0;
  while (*p == ' ' || *p == '\t' || is_line_end(*p)) ++p;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value < 10000000000LL) value = value * 10 + (*p - '0');
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

bool rapid_motion_record(record_ref record) {
  const char* field = find_record_field(record, SV_LIN_MOV, BLOCK_LINEAR_MOTION);
  if (!field) return false;
  if (*field == '"') ++field;
  return field[0] == '1' && (field[1] == ',' || field[1] == '\0' || field[1] == '\n');
}

const char* read_record(const char* record, record_field* fields, int32_t* block_code, int32_t* qualifier) {
  fields[0] = record_field{};
  fields[0].variable = FIELD_END;
  if (!record || record[0] != '/') {
    report_error(MSG_TOOLPATH_DATA);
    return nullptr;
  }
  int32_t code = record_code(record);
  const char* p = record + 1;
  while (*p && *p != '/' && *p != ',') ++p;
  int32_t qualifier_index = 0;
  if (*p == '/')
    for (++p; *p >= '0' && *p <= '9'; ++p)
      if (qualifier_index < 100000) qualifier_index = qualifier_index * 10 + (*p - '0');
  const char* comma = std::strchr(p, ',');
  p = comma ? after_comma(comma) : p + std::strlen(p);
  if (block_code) *block_code = code;
  if (qualifier) *qualifier = qualifier_index;

  const int32_t* list = block_field_list(code);
  bool faulty = false;
  int32_t n = 0;
  int32_t point_left = 0;
  int32_t direction_left = 0;
  int32_t direction_first = 0;
  bool code_next = false;
  for (int32_t i = 0; list && list[i] != FIELD_END && n < max_record_fields - 1; ++i) {
    record_field& field = fields[n++];
    field = record_field{};
    field.variable = list[i];
    if (is_marker(list[i])) {
      if (list[i] == FIELD_POINT) point_left = 3;
      if (list[i] == FIELD_DIRECTION) {
        direction_left = 3;
        direction_first = n;
      }
      if (list[i] == FIELD_CODE) code_next = true;
      continue;
    }
    const char* raw_begin;
    const char* raw_end;
    p = read_field(p, field, &raw_begin, &raw_end);
    if (code_next && field.set) {
      char raw[record_text_size];
      raw_field_text(field, raw_begin, raw_end, raw);
      std::string text;
      if (choice_code_text(field.variable, raw, text)) {
        std::snprintf(field.text, sizeof field.text, "%s", text.c_str());
      } else {
        if (!faulty) report_error(MSG_TOOLPATH_DATA);
        faulty = true;
        std::snprintf(field.text, sizeof field.text, "%s", raw);
      }
      field.is_text = 1;
    }
    code_next = false;
    if (field.set && !field.is_text) {
      int32_t format = get_format_type(field.variable);
      if (point_left > 0 || format == FMT_COORDINATES || format == FMT_FEED) field.number *= loading().unit_factor;
      if (field.variable == SV_TOOL_NUM) field.number += get_number(SV_TOOL_NUM_OFFSET, 0);
      if (field.variable == SV_BLOCK_NUM) engine().last_block_num = static_cast<int32_t>(field.number);
    }
    if (point_left > 0) --point_left;
    if (direction_left > 0 && --direction_left == 0) {
      record_field* d = &fields[direction_first];
      bool numbers = d[0].set && d[1].set && d[2].set && !d[0].is_text && !d[1].is_text && !d[2].is_text;
      if (numbers) {
        double length = std::sqrt(d[0].number * d[0].number + d[1].number * d[1].number + d[2].number * d[2].number);
        if (length == 0) {
          d[2].number = 1;
        } else {
          for (int32_t k = 0; k < 3; ++k) d[k].number /= length;
        }
      }
    }
  }
  fields[n] = record_field{};
  fields[n].variable = FIELD_END;
  return faulty ? nullptr : p;
}

void empty_record(record_field* fields) {
  fields[0] = record_field{};
  fields[0].variable = SV_BLOCK_NUM;
  fields[1] = record_field{};
  fields[1].variable = FIELD_END;
}

void set_unit_factor(double factor) { loading().unit_factor = factor; }
double unit_factor() { return loading().unit_factor; }

bool choice_code_text(int32_t variable, const char* code, std::string& text) {
  if (!code) code = "";
  auto pick = [&](const char* const* codes, const int32_t* variables, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
      if (std::strcmp(code, codes[i]) == 0) {
        text = get_text(variables[i], 0);
        return true;
      }
    return false;
  };
  switch (variable) {
    case SV_CIRC_MOV: {
      static const char* const codes[] = {"1", "2"};
      static const int32_t texts[] = {SV_CODE_CIRC_CW, SV_CODE_CIRC_CCW};
      return pick(codes, texts, 2);
    }
    case SV_CUTCOM_OFF:
      text = get_text(SV_CODE_CUTCOM_OFF, 0);
      return true;
    case SV_CUTCOM_ON: {
      static const char* const codes[] = {"2", "3"};
      static const int32_t texts[] = {SV_CODE_CUTCOM_LEFT, SV_CODE_CUTCOM_RIGHT};
      return pick(codes, texts, 2);
    }
    case SV_CYC_CODE: {
      int32_t number = std::atoi(code);
      post_context* post = engine().current_post;
      const char* cycle = nullptr;
      if (post && number >= 1 && number <= 12) cycle = post->parameters[63 + number].text;
      if (post && number == 14) cycle = post->parameters[178].text;
      text = cycle ? cycle : "";
      return true;
    }
    case SV_CYC_RETR: {
      static const char* const codes[] = {"1", "2"};
      static const int32_t texts[] = {SV_CODE_RETR_INIT, SV_CODE_RETR_CLEAR};
      return pick(codes, texts, 2);
    }
    case SV_LIN_MOV: {
      static const char* const codes[] = {"1", "2"};
      static const int32_t texts[] = {SV_CODE_LIN_FAST, SV_CODE_LIN_FEED};
      return pick(codes, texts, 2);
    }
    case SV_MCH_COOL: {
      static const char* const codes[] = {"1", "2", "3", "4", "5", "a", "b", "c", "d"};
      static const int32_t texts[] = {SV_CODE_COOL_OFF,  SV_CODE_FLOOD_ON, SV_CODE_MIST_ON,
                                      SV_CODE_AIR_ON,    SV_CODE_THROUGH_ON, SV_CODE_FLOOD_OFF,
                                      SV_CODE_MIST_OFF,  SV_CODE_AIR_OFF,  SV_CODE_THROUGH_OFF};
      return pick(codes, texts, 9);
    }
    case SV_SPIN_DIR: {
      static const char* const codes[] = {"1", "2", "3"};
      static const int32_t texts[] = {SV_CODE_SPIN_CW, SV_CODE_SPIN_CCW, SV_CODE_SPIN_OFF};
      return pick(codes, texts, 3);
    }
    default:
      return false;
  }
}

record_field* find_field(record_field* fields, int32_t variable) {
  for (int32_t i = 0; fields && fields[i].variable != FIELD_END; ++i)
    if (fields[i].variable == variable) return &fields[i];
  return nullptr;
}

void get_fields(const record_field* fields, int32_t variable, int32_t count, double* values) {
  int32_t i = 0;
  while (fields[i].variable != FIELD_END && fields[i].variable != variable) ++i;
  for (int32_t k = 0; k < count && fields[i].variable != FIELD_END; ++i)
    if (!is_marker(fields[i].variable)) values[k++] = fields[i].number;
}

const char* field_text(const record_field* fields, int32_t variable) {
  int32_t i = 0;
  while (fields[i].variable != FIELD_END && fields[i].variable != variable) ++i;
  return fields[i].text;
}

void set_fields(record_field* fields, int32_t variable, int32_t count, const double* values) {
  int32_t i = 0;
  while (fields[i].variable != FIELD_END && fields[i].variable != variable) ++i;
  for (int32_t k = 0; k < count && fields[i].variable != FIELD_END; ++i) {
    if (is_marker(fields[i].variable)) continue;
    fields[i].number = values[k++];
    fields[i].set = 1;
    fields[i].is_text = 0;
  }
}

void set_point_vars(int32_t first, const double point[3]) {
  const int32_t reversals[3] = {SV_REVERSE_X_AXIS, SV_REVERSE_Y_AXIS, SV_REVERSE_Z_AXIS};
  for (int32_t k = 0; k < 3; ++k) set_number(first + k, 0, setting_on(reversals[k]) ? -point[k] : point[k]);
}

void get_point_vars(int32_t first, double point[3]) {
  const int32_t reversals[3] = {SV_REVERSE_X_AXIS, SV_REVERSE_Y_AXIS, SV_REVERSE_Z_AXIS};
  for (int32_t k = 0; k < 3; ++k) {
    double value = get_number(first + k, 0);
    point[k] = setting_on(reversals[k]) ? -value : value;
  }
}

void set_vector_vars(int32_t first, const double vector[3]) {
  for (int32_t k = 0; k < 3; ++k) set_number(first + k, 0, vector[k]);
}

void get_vector_vars(int32_t first, double vector[3]) {
  for (int32_t k = 0; k < 3; ++k) vector[k] = get_number(first + k, 0);
}

void set_work_entry_sizes(size_t rotary_record, size_t plan_entry) {
  loading().work_entry_sizes[0] = rotary_record;
  loading().work_entry_sizes[1] = plan_entry;
}
