#include "post/engine/run/nc_reports.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "post/engine/language/engine_files.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/report_settings.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/run/toolpath_index.h"

namespace {

constexpr const char* image_marker = "NcReportGeneralImage@";
constexpr const char* jpeg_part = "Content-Type: image/jpeg";
constexpr const char* part_boundary = "------=_NextPart";
constexpr const char* kind_names[report_kind_count] = {"Setup", "Tools"};
// The number a TOOL CHANGE field may carry for no value.
constexpr double no_value_number = -32069;



nc_report_state& reports() { return current_session().reports; }

int32_t kind_index(const char* kind) {
  for (int32_t k = 0; k < report_kind_count; ++k)
    if (kind && equal_nocase(kind, kind_names[k])) return k;
  return -1;
}

void print_message(int32_t number, const char* argument) {
  std::string format = message_text(number);
  print_text(format_message(format.c_str(), "s", argument ? argument : "").c_str());
}

bool starts_nocase(const char* text, size_t length, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (length < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// A placeholder "||NAME||" at p (before end): its variable and length.
bool placeholder_at(const char* p, const char* end, int32_t* variable, size_t* length) {
  if (end - p < 4 || p[0] != '|' || p[1] != '|') return false;
  const char* name = p + 2;
  const char* close = name;
  while (close + 1 < end && !(close[0] == '|' && close[1] == '|')) {
    if (*close == '\n' || close - name > 64) return false;
    ++close;
  }
  if (close + 1 >= end || close == name) return false;
  std::string text(name, close);
  int32_t number = find_variable(text.c_str());
  if (number < 0) return false;
  *variable = number;
  *length = static_cast<size_t>(close + 2 - p);
  return true;
}

bool holds_placeholder(const char* line, size_t length) {
  int32_t variable;
  size_t n;
  for (size_t i = 0; i + 1 < length; ++i)
    if (placeholder_at(line + i, line + length, &variable, &n)) return true;
  return false;
}

// Where the repeating section lies, found line by line while the text is read.
struct section_finder {
  bool row_open = false;
  size_t open_row = 0;
  bool repeating = false;
  bool end_set = false;
  int32_t tables_closed = 0;
  size_t row_start = 0;
  size_t row_end = 0;

  void line(const char* text, size_t start, size_t length) {
    const char* p = text + start;
    if (starts_nocase(p, length, "<tr ")) {
      if (!row_open) {
        row_open = true;
        open_row = start;
      }
    } else if (starts_nocase(p, length, "</tr>")) {
      if (!repeating) row_open = false;
    } else if (starts_nocase(p, length, "</table>")) {
      ++tables_closed;
      if (repeating && !end_set) {
        row_end = start;
        end_set = true;
      }
    } else if (row_open && !repeating && tables_closed >= 1 && holds_placeholder(p, length)) {
      repeating = true;
      row_start = open_row;
    }
  }
};

// The value between the double quotes after `attribute` inside the tag; false when there is none
// or it is too long.
bool tag_value(const std::string& tag, const char* attribute, char* out) {
  std::string lower = tag;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  size_t at = lower.find(attribute);
  if (at == std::string::npos) return false;
  size_t open = tag.find('"', at + std::strlen(attribute));
  if (open == std::string::npos) return false;
  size_t close = tag.find('"', open + 1);
  if (close == std::string::npos || close - open - 1 >= static_cast<size_t>(report_image_text_size)) return false;
  std::memcpy(out, tag.data() + open + 1, close - open - 1);
  out[close - open - 1] = '\0';
  return true;
}

bool is_base64_text(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    char c = *p;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\n' ||
              c == '+' || c == '/' || c == '=';
    if (!ok) return false;
  }
  return true;
}

void free_images(report_image* image) {
  while (image) {
    report_image* next = image->next;
    delete image;
    image = next;
  }
}

void free_template(report_template* record) {
  if (!record) return;
  free_images(record->images);
  std::free(record->text);
  std::free(record->name);
  delete record;
}

// The images of the template's text, ordered by their data; those that do not fit are left out.
report_image* find_images(const std::string& text) {
  std::vector<report_image> found;
  for (size_t at = text.find(image_marker); at != std::string::npos; at = text.find(image_marker, at + 1)) {
    size_t open = text.rfind('<', at);
    size_t close = text.find('>', at);
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string tag = text.substr(open, close - open + 1);
    report_image image{};
    if (!tag_value(tag, "title=", image.title) || !tag_value(tag, "src=", image.source) || !image.source[0]) continue;
    size_t part = text.find(std::string("/") + image.source, close);
    if (part == std::string::npos) continue;
    size_t type = text.find(jpeg_part, part);
    if (type == std::string::npos) continue;
    size_t data = type + std::strlen(jpeg_part);
    while (data < text.size() && (text[data] == '\n' || text[data] == '\r')) ++data;
    size_t end = text.find(part_boundary, data);
    if (end == std::string::npos || end == data) continue;
    if (!is_base64_text(text.data() + data, text.data() + end)) continue;
    image.data_start = data;
    image.data_end = end;
    found.push_back(image);
  }
  std::sort(found.begin(), found.end(),
            [](const report_image& a, const report_image& b) { return a.data_start < b.data_start; });
  report_image* first = nullptr;
  report_image** link = &first;
  size_t covered = 0;
  for (const report_image& image : found) {
    if (image.data_start < covered) continue;  // one part named by two tags
    auto* copy = new (std::nothrow) report_image(image);
    if (!copy) break;
    copy->next = nullptr;
    *link = copy;
    link = &copy->next;
    covered = image.data_end;
  }
  return first;
}

// A name that stays one path component: no separators, no drive, not "." or "..".
bool single_component(const std::string& name) {
  if (name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string::npos;
}

std::string report_output_name() {
  if (has_value(SV_FILE_NAME, 0) && *get_text(SV_FILE_NAME, 0)) return get_text(SV_FILE_NAME, 0);
  return engine().output_name;
}

std::string report_output_dir() {
  if (has_value(SV_OUTPUT_DIR, 0)) return get_text(SV_OUTPUT_DIR, 0);
  return engine().output_dir;
}

// Writes text with every line break as CR LF.
void write_text(FILE* file, const char* text, size_t length) {
  size_t from = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') {
      std::fwrite(text + from, 1, i - from, file);
      from = i + 1;
      continue;
    }
    if (text[i] != '\n') continue;
    std::fwrite(text + from, 1, i - from, file);
    std::fwrite("\r\n", 1, 2, file);
    from = i + 1;
  }
  std::fwrite(text + from, 1, length - from, file);
}

// The base64 text of the image's picture of this run; false when there is none.
bool picture_text(const report_image& image, std::string& out) {
  if (!reports().encoder || !reports().root_path) return false;
  if (!single_component(reports().image_folder) || !single_component(image.title) || !image.title[0]) return false;
  char root[root_path_buffer_size] = {};
  reports().root_path(root);
  root[root_path_buffer_size - 1] = '\0';
  std::string folder = root;
  size_t last = folder.find_last_of("\\/");
  if (last != std::string::npos) folder.erase(last);
  folder += "\\Data\\Nc\\Report_Images\\" + reports().image_folder + "\\";
  FILE* file = engine_fopen((folder + image.title + ".jpg").c_str(), "rb");
  if (!file) return false;
  std::vector<unsigned char> bytes;
  bool read_ok = true;
  try {
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      bytes.insert(bytes.end(), buffer, buffer + n);
      if (bytes.size() > static_cast<size_t>(INT32_MAX / 2)) read_ok = false;
      if (!read_ok) break;
    }
  } catch (const std::bad_alloc&) {
    read_ok = false;
    report_error(MSG_NO_MEMORY);
  }
  std::fclose(file);
  if (!read_ok || bytes.empty()) return false;
  size_t size = bytes.size() * 4 / 3 + 20;
  size += 2 * (size / 76) + 2;
  std::unique_ptr<char[]> text(new (std::nothrow) char[size]);
  if (!text) {
    report_error(MSG_NO_MEMORY);
    return false;
  }
  std::memset(text.get(), 0, size);
  int32_t length = reports().encoder(bytes.data(), static_cast<int32_t>(bytes.size()), text.get());
  if (length < 1) return false;
  out.assign(text.get(), std::min(static_cast<size_t>(length), size));
  return true;
}

void append_value(std::string& line, post_context* context, int32_t variable) {
  std::string value;
  if (is_set(variable, 0))
    format_variable(context, variable, 0, value);
  else
    value = " ";
  for (char c : value) {
    switch (c) {
      case '=': line += "=3D"; break;
      case '<': line += "&lt;"; break;
      case '>': line += "&gt;"; break;
      case '&': line += "&amp;"; break;
      case '"': line += "&quot;"; break;
      default: line += c; break;
    }
  }
}

// Writes [from, to) of the template's text with its placeholders and pictures filled.
void write_section(post_context* context, const report_template& source, FILE* file, size_t from, size_t to) {
  const char* text = source.text;
  const report_image* image = source.images;
  while (image && image->data_start < from) image = image->next;
  std::string line;
  auto flush = [&] {
    write_text(file, line.data(), line.size());
    line.clear();
  };
  size_t i = from;
  while (i < to) {
    if (image && i == image->data_start) {
      flush();
      std::string picture;
      if (picture_text(*image, picture)) {
        write_text(file, picture.data(), picture.size());
        write_text(file, "\n\n", 2);
      } else {
        write_text(file, text + image->data_start, image->data_end - image->data_start);
      }
      i = image->data_end;
      image = image->next;
      continue;
    }
    int32_t variable;
    size_t length;
    if (text[i] == '|' && placeholder_at(text + i, text + to, &variable, &length)) {
      append_value(line, context, variable);
      i += length;
      continue;
    }
    line += text[i];
    if (text[i] == '\n') flush();
    ++i;
  }
  flush();
}

report_slot* slot_for(post_context* context, const char* name, const char* kind) {
  int32_t k = kind_index(kind);
  if (k < 0) return nullptr;
  report_slot& slot = reports().open_reports[k];
  if (!slot.file || !slot.source || slot.source != find_report_template(context, name)) return nullptr;
  return &slot;
}

void close_slot(report_slot& slot) {
  if (slot.file) std::fclose(slot.file);
  slot.file = nullptr;
  slot.source = nullptr;
}

bool switch_on(post_context* context, int32_t parameter) {
  return context && context->parameters[parameter].int_value != 0;
}
constexpr int32_t setup_switch_parameter = 97;
constexpr int32_t tools_switch_parameter = 78;

double rounded(post_context* context, int32_t variable) {
  return round_to_variable_format(context, get_number(variable, 0), variable);
}

bool no_value_allowed(int32_t variable) {
  switch (variable) {
    case SV_BET_LAYERS: case SV_BY_SCALLOP: case SV_NUM_CONT: case SV_NUM_CSRF: case SV_NUM_PASS:
    case SV_NUM_PSRF: case SV_PROC_TRJ: case SV_RGH_FIN: case SV_UNIBI_DIR: case SV_WITH_STOCK:
      return true;
    default:
      return false;
  }
}

// The fields of a tool's TOOL CHANGE record into the system variables.
void load_tool_fields(record_ref record) {
  if (!record) return;
  auto fields = std::make_unique<record_field[]>(max_record_fields);
  int32_t code = 0, qualifier = 0;
  // The tool's record is read aside: run-time messages keep the block number of the run.
  int32_t block_num = engine().last_block_num;
  read_record(record, fields.get(), &code, &qualifier);
  engine().last_block_num = block_num;
  int32_t group = 0;
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i) {
    const record_field& field = fields[i];
    if (field.variable == FIELD_GROUP_BEGIN) ++group;
    if (field.variable == FIELD_GROUP_END && group > 0) --group;
    if (field.variable >= FIELD_POINT || group > 0) continue;
    if (!field.set || (!field.is_text && field.number == no_value_number && no_value_allowed(field.variable)))
      set_set_flag(field.variable, 0, false);
    else if (field.is_text)
      set_text(field.variable, 0, field.text);
    else
      set_reversed(field.variable, field.number);
  }
}

void write_tool_rows(post_context* context, report_slot& slot) {
  for (const tool_node* tool = tp_index().first_tool; tool; tool = tool->next) {
    load_tool_fields(tool->first_use);
    set_time_text(SV_TOOL_FEED_TIME, 0, tool->feed_time);
    set_number(SV_TOOL_CNT, 0, tool->ordinal);
    set_number(SV_TOOL_PROCS, 0, tool->procedure_count);
    set_text(SV_TOOL_PROCS_LIST, 0, tool->labels);
    const tool_run_values* values = tool_values(tool->ordinal);
    double clearance = values ? values->min_clearance_length : -1;
    set_number(SV_TOOL_MIN_CLR_LEN, 0, clearance > 0 ? clearance : -1);
    set_text(SV_TOOL_MIN_CLR_LEN_CHECK, 0, values && values->clearance_check ? "Yes" : "No");
    set_text(SV_TOOL_COMP_2D3D, 0, values && values->compensation_2d3d ? "Yes" : "No");
    bool holder = false;
    for (int32_t stage = 0; stage < 10; ++stage)
      if (rounded(context, SV_HOLD_BOT01 + stage) > 0 || rounded(context, SV_HOLD_TOP01 + stage) > 0) holder = true;
    set_text(SV_HOLDER_YN, 0, holder ? "Yes" : "No");
    set_text(SV_SHANK_TYPE, 0,
             shank_type(rounded(context, SV_SHANK_BOT), rounded(context, SV_SHANK_TOP),
                        rounded(context, SV_DIAMETER_)));
    set_number(SV_TOOL_TOTAL_LENGTH, 0, values ? values->total_length : 0);
    write_section(context, *slot.source, slot.file, slot.source->row_start, slot.source->row_end);
  }
}

// The Setup row of a procedure: MCH_COOL shows its coolant in force for the row only.
void write_setup_row(post_context* context, report_slot& slot, const procedure_node* procedure) {
  const post_variable* cool = variable_record(SV_MCH_COOL, 0);
  std::string saved_text = cool ? cool->text_value : "";
  bool saved_set = cool && cool->set;
  bool saved_value = cool && cool->has_value;
  std::string code_text;
  bool coolant = false;
  if (procedure && procedure->coolant) {
    char digit[16];
    std::snprintf(digit, sizeof digit, "%d", get_record_field(procedure->coolant, SV_MCH_COOL, BLOCK_COOLANT));
    coolant = choice_code_text(SV_MCH_COOL, digit, code_text);
  }
  if (coolant) set_text(SV_MCH_COOL, 0, code_text.c_str());
  write_section(context, *slot.source, slot.file, slot.source->row_start, slot.source->row_end);
  if (!coolant) return;
  set_text(SV_MCH_COOL, 0, saved_text.c_str());
  if (post_variable* record = variable_record(SV_MCH_COOL, 0)) {
    record->set = saved_set;
    record->has_value = saved_value;
  }
}

}  // namespace

report_template* find_report_template(post_context* context, const char* name) {
  if (!name) name = "";
  for (const owned_template& entry : reports().templates)
    if (entry.owner == context && std::strcmp(entry.record->name, name) == 0) return entry.record;
  return nullptr;
}

int32_t load_report_template(post_context* context, const char* name) {
  if (!name) name = "";
  if (find_report_template(context, name)) return 1;
  const engine_state& state = engine();
  const char* directory = state.report_dir[0] ? state.report_dir : state.post_dir;
  std::string path = std::string(directory) + name + ".mht";
  FILE* file = engine_fopen(path.c_str(), "rb");
  if (!file) {
    print_message(MSG_REPORT_TEMPLATE_MISSING, name);
    return 0;
  }
  std::string text;
  section_finder sections;
  bool too_long = false;
  bool no_memory = false;
  try {
    std::string physical;
    bool joined = false;       // the last line ended in a soft break
    size_t logical_start = 0;  // where the line that joined lines make began
    char piece[report_line_buffer_size];
    bool more = true;
    while (more && !too_long) {
      physical.clear();
      bool line_end = false;
      while (std::fgets(piece, sizeof piece, file)) {
        physical += piece;
        if (!physical.empty() && physical.back() == '\n') {
          line_end = true;
          break;
        }
      }
      if (physical.empty()) break;
      if (!line_end) more = false;
      if (line_end) {
        physical.pop_back();
        if (!physical.empty() && physical.back() == '\r') physical.pop_back();
      }
      if (!joined) logical_start = text.size();
      if (line_end && !physical.empty() && physical.back() == '=') {
        physical.pop_back();
        text += physical;
        joined = true;
      } else {
        text += physical;
        if (line_end) text += (joined && physical.empty()) ? "\n\n" : "\n";
        joined = false;
        sections.line(text.data(), logical_start, text.size() - logical_start);
      }
      too_long = text.size() > max_report_template_length;
    }
  } catch (const std::bad_alloc&) {
    no_memory = true;
  }
  std::fclose(file);
  if (no_memory) return report_error(MSG_NO_MEMORY);
  if (too_long) {
    print_message(MSG_REPORT_TEMPLATE_TOO_LONG, name);
    return 0;
  }

  auto* record = new (std::nothrow) report_template{};
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  char* name_copy = static_cast<char*>(std::malloc(std::strlen(name) + 1));
  if (!record || !copy || !name_copy) {
    delete record;
    std::free(copy);
    std::free(name_copy);
    return report_error(MSG_NO_MEMORY);
  }
  std::memcpy(copy, text.data(), text.size() + 1);
  std::memcpy(name_copy, name, std::strlen(name) + 1);
  record->name = name_copy;
  record->text = copy;
  record->length = text.size();
  if (sections.repeating) {
    record->row_start = sections.row_start;
    // A repeating row that no "</table>" line closes runs to the end.
    record->row_end = sections.end_set ? sections.row_end : text.size();
  } else {
    record->row_start = record->row_end = text.size();
  }
  record->images = find_images(text);
  reports().templates.push_back({context, record});
  return 1;
}

int32_t open_report(post_context* context, const char* name, const char* kind) {
  int32_t k = kind_index(kind);
  report_template* source = find_report_template(context, name);
  if (k < 0 || !source) return 0;
  report_slot& slot = reports().open_reports[k];
  close_slot(slot);
  slot.path = report_output_dir() + report_output_name() + "." + kind_names[k] + ".mht";
  FILE* file = engine_fopen(slot.path.c_str(), "wb");
  if (!file) {
    print_message(MSG_REPORT_FILE_NOT_CREATED, slot.path.c_str());
    return 0;
  }
  slot.file = file;
  slot.source = source;
  write_section(context, *source, file, 0, source->row_start);
  return 1;
}

int32_t write_report_row(post_context* context, const char* name, const char* kind) {
  report_slot* slot = slot_for(context, name, kind);
  if (!slot) return 0;
  write_section(context, *slot->source, slot->file, slot->source->row_start, slot->source->row_end);
  return 1;
}

int32_t close_report(post_context* context, const char* name, const char* kind) {
  report_slot* slot = slot_for(context, name, kind);
  if (!slot) return 0;
  write_section(context, *slot->source, slot->file, slot->source->row_end, slot->source->length);
  close_slot(*slot);
  return 1;
}

const char* report_path(int32_t kind) {
  return kind >= 0 && kind < report_kind_count ? reports().open_reports[kind].path.c_str() : "";
}

bool report_open(int32_t kind) { return kind >= 0 && kind < report_kind_count && reports().open_reports[kind].file; }

void set_image_encoder_hook(image_encoder_hook hook) { reports().encoder = hook; }
void set_root_path_hook(root_path_hook hook) { reports().root_path = hook; }
void set_report_image_folder(const char* name) { reports().image_folder = name ? name : ""; }

void report_after_block(post_context* context, int32_t code, int32_t qualifier, const procedure_node* procedure) {
  switch (code) {
    case BLOCK_STARTUP: {
      // The tool rules of the run label and measure the tools by the variables the report settings
      // name.
      tool_report_variables variables;
      variables.procedure_uid = xml_fixed_variable(XML_ROLE_PROC_UID);
      variables.min_clearance = xml_fixed_variable(XML_ROLE_MIN_CLEAR_LEN);
      variables.limit_by_holder = xml_fixed_variable(XML_ROLE_LIMIT_BY_HOLDER);
      variables.compensation_2d3d = xml_fixed_variable(XML_ROLE_COMP_2D_3D);
      set_tool_report_variables(variables);
      for (bool& loaded : reports().loaded) loaded = false;
      if (tp_index().has_transformations && get_int(SV_TRANSF_MODE) != 0) {
        print_text(message_text(MSG_NO_TRANSFORMED_REPORTS));
        return;
      }
      const int32_t switches[report_kind_count] = {setup_switch_parameter, tools_switch_parameter};
      const int32_t names[report_kind_count] = {SV_TEMPLATE_SETUP, SV_TEMPLATE_TOOLS};
      for (int32_t k = 0; k < report_kind_count; ++k) {
        // A report without a template name has none to be made from.
        if (!switch_on(context, switches[k]) || !*get_text(names[k], 0)) continue;
        reports().template_names[k] = get_text(names[k], 0);
        reports().loaded[k] = load_report_template(context, reports().template_names[k].c_str()) != 0;
      }
      return;
    }
    case BLOCK_BEGINNING_OF_TAPE:
      if (qualifier != 0) return;
      for (int32_t k = 0; k < report_kind_count; ++k)
        if (reports().loaded[k]) open_report(context, reports().template_names[k].c_str(), kind_names[k]);
      return;
    case BLOCK_END_OF_PROC:
      if (reports().open_reports[REPORT_SETUP].file) write_setup_row(context, reports().open_reports[REPORT_SETUP], procedure);
      return;
    case BLOCK_END_OF_TAPE:
      if (qualifier != 0) return;
      if (report_slot& setup = reports().open_reports[REPORT_SETUP]; setup.file) {
        write_section(context, *setup.source, setup.file, setup.source->row_end, setup.source->length);
        close_slot(setup);
      }
      if (report_slot& tools = reports().open_reports[REPORT_TOOLS]; tools.file) {
        write_tool_rows(context, tools);
        write_section(context, *tools.source, tools.file, tools.source->row_end, tools.source->length);
        close_slot(tools);
      }
      return;
    default:
      return;
  }
}

void close_reports() {
  for (report_slot& slot : reports().open_reports) close_slot(slot);
}

void release_reports() {
  close_reports();
  for (const owned_template& entry : reports().templates) free_template(entry.record);
  reports().templates.clear();
}

void release_report_templates(post_context* context) {
  for (report_slot& slot : reports().open_reports)
    for (const owned_template& entry : reports().templates)
      if (entry.owner == context && slot.source == entry.record) close_slot(slot);
  auto keep = std::remove_if(reports().templates.begin(), reports().templates.end(), [context](const owned_template& entry) {
    if (entry.owner != context) return false;
    free_template(entry.record);
    return true;
  });
  reports().templates.erase(keep, reports().templates.end());
}
