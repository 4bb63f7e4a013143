#include "post/engine/run/report_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "post/engine/language/engine_files.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/memory_pool.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/nc_reports.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/toolpath_index.h"

namespace {

constexpr const char* settings_file_name = "kvo2-xml.ini";
constexpr const char* fixed_names[xml_role_count] = {"XML_PROC_UID",   "XML_LIMIT_BY_HOLDER", "XML_MIN_CLEAR_LEN",
                                                     "XML_COMP_2D_3D", "XML_AIR_FEED",        "XML_DOC_NAME"};

report_settings_state& settings() { return current_session().report_settings; }


// ---- The settings file ----

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_separators(const char* p) {
  while (*p && is_separator(*p)) ++p;
  return p;
}

// An integer token (optional sign, digits) that a separator or the end follows.
bool read_integer(const char*& p, int32_t& value) {
  const char* q = p;
  bool negative = false;
  if (*q == '-' || *q == '+') negative = *q++ == '-';
  if (!is_digit(*q)) return false;
  int64_t number = 0;
  while (is_digit(*q)) {
    if (number < 100000000000LL) number = number * 10 + (*q - '0');
    ++q;
  }
  if (*q && !is_separator(*q)) return false;
  if (number > INT32_MAX) return false;
  value = static_cast<int32_t>(negative ? -number : number);
  p = q;
  return true;
}

bool read_string(const char*& p, std::string& text) {
  if (*p != '"') return false;
  const char* end = std::strchr(p + 1, '"');
  if (!end || end - (p + 1) > max_string_length) return false;
  text.assign(p + 1, end);
  p = end + 1;
  return true;
}

// An identifier as the post language spells it.
bool read_identifier(const char*& p, std::string& name) {
  if (!is_letter(*p) && *p != '_') return false;
  const char* q = p;
  while (is_letter(*q) || is_digit(*q) || *q == '_') ++q;
  if (q - p > max_identifier_length) return false;
  if (*q && !is_separator(*q)) return false;
  name.assign(p, q);
  p = q;
  return true;
}

std::string without_blanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

// One declaration line: null when it was added, else the failure's text.
const char* read_declaration(const char* p) {
  int32_t id = -1;
  std::string name;
  if (*p == '"') {
    if (!read_string(p, name)) return "bad XML parameter string";
  } else {
    if (!read_integer(p, id)) return "bad XML parameter ID";
    p = skip_separators(p);
    if (!read_string(p, name)) return "bad XML parameter string";
  }
  p = skip_separators(p);
  std::string variable_name;
  if (!read_identifier(p, variable_name)) return "bad XML variable name";
  p = skip_separators(p);
  int32_t format = -1;
  if (!read_integer(p, format) || format < 0 || format >= format_type_count) return "bad XML variable format";

  bool full = system_variable_count() >= max_system_rows;
  int32_t variable = add_report_variable(variable_name.c_str(), format);
  if (variable < 0) return full ? message_text(MSG_TOO_MANY_SYSTEM_VARIABLES) : "cannot create XML variable";
  for (int32_t role = 0; role < xml_role_count; ++role)
    if (equal_nocase(variable_name.c_str(), fixed_names[role])) settings().fixed[role] = variable;

  if (settings().parameter_count >= max_xml_parameters) return "Too many XML parameters";
  xml_parameter& entry = settings().parameters[settings().parameter_count++];
  entry.id = id;
  std::snprintf(entry.name, sizeof entry.name, "%s", without_blanks(name).c_str());
  entry.variable = variable;
  return nullptr;
}

std::string settings_path(const char* program_path) {
  std::string path = program_path ? program_path : "";
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return settings_file_name;
  return path.substr(0, slash + 1) + settings_file_name;
}

// ---- The template ----

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct xml_tag {
  bool closing = false;
  bool self_closing = false;
  std::string name;
  std::string attribute;
  std::string value;
};

// Reads tags one after another from the template text.
class tag_reader {
 public:
  explicit tag_reader(const char* text) : p_(text) {}

  // The next tag: 1; 0 at the end of the text; -1 when it is malformed. Declarations and comments
  // ("<?...?>", "<!...>") are passed over.
  int32_t next(xml_tag& tag) {
    for (;;) {
      const char* open = std::strchr(p_, '<');
      if (!open) {
        p_ += std::strlen(p_);
        return 0;
      }
      if (open[1] == '?' || open[1] == '!') {
        const char* stop = std::strncmp(open, "<!--", 4) == 0 ? std::strstr(open + 4, "-->") : std::strchr(open, '>');
        if (!stop) return -1;
        p_ = stop + (stop[0] == '-' ? 3 : 1);
        continue;
      }
      return parse(open, tag);
    }
  }
  // The next tag without consuming it.
  int32_t peek(xml_tag& tag) {
    const char* saved = p_;
    int32_t result = next(tag);
    p_ = saved;
    return result;
  }

 private:
  int32_t parse(const char* open, xml_tag& tag) {
    tag = xml_tag();
    const char* p = open + 1;
    if (*p == '/') {
      tag.closing = true;
      ++p;
    }
    const char* name = p;
    while (*p && !is_blank(*p) && *p != '/' && *p != '>' && *p != '=') ++p;
    if (p == name) return -1;
    tag.name.assign(name, p);
    while (is_blank(*p)) ++p;
    if (*p && *p != '/' && *p != '>') {
      const char* attribute = p;
      while (*p && !is_blank(*p) && *p != '=' && *p != '>' && *p != '/') ++p;
      tag.attribute.assign(attribute, p);
      while (is_blank(*p)) ++p;
      if (*p != '=') return -1;
      ++p;
      while (is_blank(*p)) ++p;
      if (*p != '"') return -1;
      const char* value = ++p;
      const char* end = std::strchr(value, '"');
      if (!end || end - value > xml_value_size - 1) return -1;
      tag.value.assign(value, end);
      p = end + 1;
      while (is_blank(*p)) ++p;
    }
    if (*p == '/') {
      tag.self_closing = true;
      ++p;
    }
    if (*p != '>') return -1;
    p_ = p + 1;
    return 1;
  }

  const char* p_;
};

bool tag_is(const xml_tag& tag, const char* name, bool closing) {
  return tag.closing == closing && equal_nocase(tag.name.c_str(), name);
}

const xml_parameter* match_parameter(const std::string& name, int32_t id) {
  std::string bare = without_blanks(name);
  for (int32_t i = 0; i < settings().parameter_count; ++i) {
    const xml_parameter& entry = settings().parameters[i];
    if ((entry.id != -1 && entry.id == id) || equal_nocase(entry.name, bare.c_str())) return &entry;
  }
  return nullptr;
}

enum read_result { READ_OK, READ_BAD, READ_NO_MEMORY };

class template_parser {
 public:
  explicit template_parser(const char* text) : reader_(text) {}

  // Parameter elements at the reader, pushed onto the list.
  read_result parameters(report_parameter*& list) {
    xml_tag tag;
    while (reader_.peek(tag) == 1 && tag_is(tag, "Parameter", false)) {
      reader_.next(tag);
      int32_t id = -1;
      std::string value;
      bool unit = false;
      if (!tag.self_closing) {
        xml_tag attr;
        for (;;) {
          int32_t got = reader_.next(attr);
          if (got != 1) return READ_BAD;
          if (!tag_is(attr, "Attr", false)) break;  // any other tag ends the element
          if (equal_nocase(attr.attribute.c_str(), "Value"))
            value = attr.value;
          else if (equal_nocase(attr.attribute.c_str(), "ID"))
            id = std::atoi(attr.value.c_str());
          else if (equal_nocase(attr.attribute.c_str(), "UnitDependency"))
            unit = equal_nocase(attr.value.c_str(), "Yes");
        }
      }
      const xml_parameter* entry = match_parameter(tag.value, id);
      if (!entry) continue;
      auto* parameter = static_cast<report_parameter*>(pool_alloc(&settings().lists.pool, sizeof(report_parameter), 8));
      if (!parameter) return READ_NO_MEMORY;
      parameter->variable = entry->variable;
      std::snprintf(parameter->value, sizeof parameter->value, "%s", value.c_str());
      parameter->id = id;
      parameter->unit_dependency = unit;
      parameter->next = list;
      list = parameter;
    }
    return READ_OK;
  }

  // Finds the opening tag of the name, passing over whole elements of other names; false at the
  // first closing tag (which stays unread) or a malformed tag.
  bool find_opening(const char* name, xml_tag& found) {
    xml_tag tag;
    for (;;) {
      if (reader_.peek(tag) != 1 || tag.closing) return false;
      reader_.next(tag);
      if (equal_nocase(tag.name.c_str(), name)) {
        found = tag;
        return true;
      }
      if (!tag.self_closing && !skip_element(tag.name)) return false;
    }
  }

  // Reads up to and with the closing tag of the element just opened.
  bool skip_element(const std::string& name) {
    int32_t depth = 1;
    xml_tag tag;
    while (reader_.next(tag) == 1) {
      if (!equal_nocase(tag.name.c_str(), name.c_str())) continue;
      if (tag.closing)
        --depth;
      else if (!tag.self_closing)
        ++depth;
      if (depth == 0) return true;
    }
    return false;
  }

  bool closing(const char* name) {
    xml_tag tag;
    return reader_.next(tag) == 1 && tag_is(tag, name, true);
  }

  bool optional_tools_list() {
    xml_tag tag;
    if (reader_.peek(tag) != 1 || !tag_is(tag, "ToolsList", false)) return true;
    reader_.next(tag);
    return tag.self_closing || skip_element(tag.name);
  }

 private:
  tag_reader reader_;
};

read_result read_structure(const char* text) {
  template_parser parser(text);
  xml_tag tag;
  if (!parser.find_opening("NCCustomReport", tag)) return READ_BAD;
  read_result result = parser.parameters(settings().lists.tape);
  if (result != READ_OK) return result;
  for (toolpath_node* toolpath = tp_index().first_toolpath; toolpath; toolpath = toolpath->next) {
    if (!parser.find_opening("ToolPath", tag)) return READ_BAD;
    settings().lists.toolpath_names[toolpath] = tag.value;
    report_parameter*& toolpath_list = settings().lists.toolpaths[toolpath];
    if ((result = parser.parameters(toolpath_list)) != READ_OK) return result;
    const procedure_node* owner = nullptr;  // the procedure whose element the next one may share
    for (procedure_node* procedure = toolpath->first_procedure; procedure; procedure = procedure->next) {
      if (owner && (procedure->part_number >= 2 || procedure->proc_uid == owner->proc_uid)) {
        settings().lists.procedures[procedure] = settings().lists.procedures[owner];
        settings().lists.procedure_names[procedure] = settings().lists.procedure_names[owner];
        continue;
      }
      if (!parser.find_opening("Procedure", tag)) return READ_BAD;
      settings().lists.procedure_names[procedure] = tag.value;
      report_parameter*& procedure_list = settings().lists.procedures[procedure];
      if ((result = parser.parameters(procedure_list)) != READ_OK) return result;
      if (!parser.optional_tools_list() || !parser.closing("Procedure")) return READ_BAD;
      owner = procedure;
    }
    if (!parser.closing("ToolPath")) return READ_BAD;
  }
  return parser.closing("NCCustomReport") ? READ_OK : READ_BAD;
}

template <class Map>
const char* name_in(const Map& names, typename Map::key_type key) {
  auto found = names.find(key);
  return found == names.end() ? "" : found->second.c_str();
}

}  // namespace

void read_report_settings(const char* program_path) {
  settings().parameter_count = 0;
  for (int32_t& slot : settings().fixed) slot = -1;
  FILE* file = engine_fopen(settings_path(program_path).c_str(), "rb");
  if (!file) return;
  char line[xml_settings_line_size];
  int32_t line_number = 0;
  while (std::fgets(line, sizeof line, file)) {
    ++line_number;
    // The rest of an overlong line is skipped with it.
    if (!std::strchr(line, '\n')) {
      int c;
      while ((c = std::fgetc(file)) != EOF && c != '\n') {
      }
    }
    if (line[0] == '*') continue;
    const char* p = skip_separators(line);
    if (*p == '\0' || (p[0] == '/' && p[1] == '/')) continue;
    std::string failure;
    if (const char* text = read_declaration(p)) failure = text;
    if (failure.empty()) continue;
    char head[64];
    std::snprintf(head, sizeof head, "XML initialization file, line %d, ", line_number);
    print_text((head + failure + "\n").c_str());
    break;
  }
  std::fclose(file);
}

int32_t xml_parameter_count() { return settings().parameter_count; }

const xml_parameter* xml_parameter_at(int32_t index) {
  return index >= 0 && index < settings().parameter_count ? &settings().parameters[index] : nullptr;
}

int32_t xml_fixed_variable(int32_t role) { return role >= 0 && role < xml_role_count ? settings().fixed[role] : -1; }

void clear_report_template() {
  pool_free(&settings().lists.pool);
  settings().lists.tape = nullptr;
  settings().lists.toolpaths.clear();
  settings().lists.procedures.clear();
  settings().lists.toolpath_names.clear();
  settings().lists.procedure_names.clear();
}

int32_t read_report_template(post_context* /*context*/, const char* toolpath_name) {
  clear_report_template();
  std::string path = std::string(engine().toolpath_dir) + (toolpath_name ? toolpath_name : "") + ".XML";
  FILE* file = engine_fopen(path.c_str(), "rb");
  if (!file) {
    runtime_warning(message_text(MSG_REPORT_TEMPLATE_NOT_OPENED));
    return 0;
  }
  std::string text;
  bool no_memory = false;
  try {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  } catch (const std::bad_alloc&) {
    no_memory = true;
  }
  std::fclose(file);
  if (no_memory) return report_error(MSG_NO_MEMORY);
  // A zero byte ends the text as the reader sees it.
  read_result result = read_structure(text.c_str());
  if (result == READ_OK) return 1;
  clear_report_template();
  if (result == READ_NO_MEMORY) return 0;
  runtime_warning(message_text(MSG_REPORT_TEMPLATE_STRUCTURE));
  return 0;
}

const report_parameter* tape_report_values() { return settings().lists.tape; }

const report_parameter* toolpath_report_values(const toolpath_node* toolpath) {
  auto found = settings().lists.toolpaths.find(toolpath);
  return found == settings().lists.toolpaths.end() ? nullptr : found->second;
}

const report_parameter* procedure_report_values(const procedure_node* procedure) {
  auto found = settings().lists.procedures.find(procedure);
  return found == settings().lists.procedures.end() ? nullptr : found->second;
}

const char* toolpath_report_name(const toolpath_node* toolpath) { return name_in(settings().lists.toolpath_names, toolpath); }

const char* procedure_report_name(const procedure_node* procedure) {
  return name_in(settings().lists.procedure_names, procedure);
}

void apply_report_values(const report_parameter* list, report_value_effects* effects) {
  for (const report_parameter* parameter = list; parameter; parameter = parameter->next) {
    int32_t variable = parameter->variable;
    if (get_value_type(variable) == VALUE_TEXT)
      set_text(variable, 0, parameter->value);
    else
      set_number(variable, 0, std::strtod(parameter->value, nullptr));
    set_set_flag(variable, 0, true);
    if (variable == settings().fixed[XML_ROLE_DOC_NAME]) set_report_image_folder(parameter->value);
    if (!effects) continue;
    if (variable == settings().fixed[XML_ROLE_PROC_UID]) {
      effects->has_procedure_uid = true;
      std::snprintf(effects->procedure_uid, sizeof effects->procedure_uid, "%s", parameter->value);
    }
    if (variable == settings().fixed[XML_ROLE_AIR_FEED]) {
      effects->has_air_feed = true;
      effects->air_feed = std::strtod(parameter->value, nullptr);
    }
  }
}
