#include "post/engine/run/definition_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/paths.h"
#include "platform/win/text.h"
#include "post/engine/language/engine_files.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/memory_pool.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"

namespace {

constexpr int32_t MSG_DEFINITION_NOT_OPENED = 1129;
constexpr int32_t MSG_DEFINITION_ERROR = 1130;
constexpr int32_t MSG_FILE_NOT_OPENED = 1152;
constexpr int32_t MSG_BAD_TYPE_CHARACTER = 1192;
constexpr int32_t MSG_MISSING_PARAMETER = 1193;

// A line of a definition file or listing is held whole; anything past this is dropped.
constexpr size_t max_line_length = 65536;

const int32_t section_1[] = {1, 2, 3, 0};
const int32_t section_2[] = {4, 5, 6, 7, 8, 9, 10, 0};
const int32_t section_3[] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 0};
const int32_t section_4[] = {164, 165, 166, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 0};
const int32_t section_5[] = {29, 30, 148, 149, 150, 151, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 0};
const int32_t section_6[] = {31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 0};
const int32_t section_7[] = {42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 179, 180, 181, 182, 0};
const int32_t section_8[] = {54, 55, 56, 57, 58, 0};
const int32_t section_9[] = {59, 60, 61, 62, 63, 0};
const int32_t section_10[] = {64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 178, 0};
const int32_t section_11[] = {78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 0};
const int32_t section_12[] = {93, 94, 95, 96, 0};
const int32_t section_13[] = {97, 98, 99, 100, 101, 103, 104, 102, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 0};
const int32_t section_14[] = {116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 0};
const int32_t section_15[] = {152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 0};

const int32_t* const sections[definition_section_count] = {
    section_1, section_2, section_3,  section_4,  section_5,  section_6,  section_7, section_8,
    section_9, section_10, section_11, section_12, section_13, section_14, section_15,
};

struct default_row {
  int32_t first;
  int32_t last;
  char type;
  const char* text;
};

const default_row default_rows[] = {
    {9, 9, '1', "TP HOME"},
    {10, 10, '1', "MACSYS"},
    {98, 98, '1', "MACSYS"},
    {52, 52, '0', "NO"},
    {92, 95, '0', "NO"},
    {106, 106, '0', "NO"},
    {174, 174, '0', "NO"},
    {182, 182, '0', "NO"},
    {53, 53, 'R', "0.0"},
    {96, 97, '1', "YES"},
    {109, 109, '1', "YES"},
    {111, 111, '1', "YES"},
    {117, 117, '1', "YES"},
    {123, 123, '1', "YES"},
    {133, 133, '1', "YES"},
    {136, 136, '1', "YES"},
    {149, 149, '1', "YES"},
    {99, 101, '2', "XY ONLY"},
    {102, 102, 'I', "100"},
    {103, 103, 'C', "G04"},
    {104, 104, 'R', "10"},
    {105, 105, 'I', "10"},
    {107, 107, 'R', "0"},
    {139, 140, 'R', "0"},
    {144, 145, 'R', "0"},
    {108, 108, '1', "Mixed"},
    {110, 110, 'R', "9999"},
    {142, 143, 'R', "9999"},
    {112, 112, 'R', "0.003"},
    {113, 113, 'R', "0.005"},
    {114, 114, '2', "Procedure"},
    {172, 172, '2', "Procedure"},
    {115, 115, 'R', "100"},
    {135, 135, 'R', "100"},
    {116, 116, '1', "Absolute"},
    {118, 118, 'I', "100000"},
    {119, 122, 'C', "M09"},
    {124, 124, '3', "Simultaneous"},
    {125, 126, 'R', "20"},
    {134, 134, 'R', "20"},
    {127, 129, 'R', "500"},
    {130, 130, 'R', "2000"},
    {131, 132, 'R', "45"},
    {137, 138, 'R', "1"},
    {141, 141, 'R', "-9999"},
    {146, 146, '1', "On Rotation Only"},
    {147, 147, '1', "Tool Change Only"},
    {148, 148, 'R', "2.5"},
    {150, 150, 'C', " "},
    {178, 178, 'C', " "},
    {151, 151, 'R', "360"},
    {168, 168, 'C', "Template-NCSetup"},
    {169, 169, 'C', "Template-Tools"},
    {170, 170, 'R', "60"},
    {171, 171, '1', "Never"},
    {173, 173, 'R', "0.01"},
    {175, 175, 'I', "6"},
    {176, 176, 'C', "G43"},
    {177, 177, '4', "File Units"},
    {179, 179, '1', "Exploded"},
    {180, 180, '3', "Motions Only"},
    {181, 181, 'I', "1000"},
};

// The print-file extensions "pr1" to "pr10" of parameters 82 to 91.
const char* const print_extensions[10] = {"pr1", "pr2", "pr3", "pr4", "pr5", "pr6", "pr7", "pr8", "pr9", "pr10"};

bool valid_type(char type) {
  return type == 'C' || type == 'I' || type == 'R' || type == 'X' || (type >= '0' && type <= '9');
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One line without its line end; false at the end of the file.
bool read_line(FILE* file, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < max_line_length) line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// Blanks, an optional '-' and digits; false when no digit follows.
bool read_integer(const char*& p, int32_t& value) {
  while (is_blank(*p)) ++p;
  bool negative = *p == '-';
  const char* digits = negative ? p + 1 : p;
  if (*digits < '0' || *digits > '9') return false;
  int64_t whole = 0;
  for (p = digits; *p >= '0' && *p <= '9'; ++p)
    if (whole < 10000000000LL) whole = whole * 10 + (*p - '0');
  if (whole > INT32_MAX) whole = INT32_MAX;
  value = static_cast<int32_t>(negative ? -whole : whole);
  return true;
}

int32_t text_integer(const char* text) {
  int32_t value = 0;
  read_integer(text, value);
  return value;
}

// Blanks, an optional '-', digits, an optional '.' and digits.
double text_real(const char* p) {
  while (is_blank(*p)) ++p;
  bool negative = *p == '-';
  if (negative) ++p;
  double whole = 0;
  for (; *p >= '0' && *p <= '9'; ++p) whole = whole * 10 + (*p - '0');
  if (*p == '.') {
    std::string fraction = "0.";
    for (++p; *p >= '0' && *p <= '9'; ++p) fraction.push_back(*p);
    whole += std::strtod(fraction.c_str(), nullptr);
  }
  return negative ? -whole : whole;
}

std::string post_file_path(const char* post_name, const char* extension) {
  return std::string(engine().post_dir) + (post_name ? post_name : "") + "." + extension;
}

const char* kind_extension(int32_t kind) { return kind == DEFINITION_DX2 ? "dx2" : "df2"; }

// One value of the file.
struct numbered_item {
  int32_t width = 0;
  char type = 0;
  std::string text;
};

// The file as read: positions of the parameters and every value, owned or not.
struct numbered_file {
  std::string title;
  int32_t position[definition_parameter_count] = {};
  int32_t owner[max_definition_position + 1] = {};
  std::vector<numbered_item> items;
};

int32_t fail_text(int32_t message) {
  current_session().definition_error = message_text(message);
  return 0;
}

int32_t fail_reported(int32_t message) {
  current_session().definition_error = message_text(message);
  report_error(message);
  return 0;
}

int32_t read_numbered_file(const std::string& path, numbered_file& out) {
  FILE* file = engine_fopen(path.c_str(), "rb");
  if (!file) {
    std::string format = message_text(MSG_FILE_NOT_OPENED);
    current_session().definition_error = format_message(format.c_str(), "s", path.c_str());
    return report_error(MSG_DEFINITION_NOT_OPENED);
  }
  struct closer {
    FILE* f;
    ~closer() { std::fclose(f); }
  } close_on_return{file};

  std::string line;
  if (!read_line(file, line)) return fail_text(MSG_DEFINITION_ERROR);
  out.title = line;
  if (!read_line(file, line)) return fail_text(MSG_DEFINITION_ERROR);
  int32_t section_lines = 0, per_line = 0, count = 0;
  const char* p = line.c_str();
  if (!read_integer(p, section_lines) || !read_integer(p, per_line) || !read_integer(p, count) || count < 0)
    return fail_text(MSG_DEFINITION_ERROR);

  // A parameter of a section the file does not have counts as left out, like position 0.
  for (int32_t section = 1; section <= definition_section_count || section <= section_lines; ++section) {
    bool in_file = section <= section_lines;
    if (in_file && !read_line(file, line)) return fail_text(MSG_DEFINITION_ERROR);
    if (section > definition_section_count) continue;
    p = line.c_str();
    for (const int32_t* parameter = sections[section - 1]; *parameter; ++parameter) {
      int32_t position = 0;
      if (in_file && !read_integer(p, position)) position = 0;
      if (position >= 1 && position <= max_definition_position) {
        if (out.owner[position] != 0) return fail_reported(MSG_DEFINITION_ERROR);
        out.owner[position] = *parameter;
        out.position[*parameter] = position;
      } else {
        char type;
        const char* text;
        if (!definition_default(*parameter, &type, &text)) return fail_text(MSG_MISSING_PARAMETER);
      }
    }
  }

  // Types: ten items a line, each a width and a type character.
  for (int32_t i = 0; i < count; ++i) {
    if (i % 10 == 0) {
      if (!read_line(file, line)) return fail_text(MSG_DEFINITION_ERROR);
      p = line.c_str();
    }
    numbered_item item;
    if (!read_integer(p, item.width) || item.width < 0) return fail_text(MSG_DEFINITION_ERROR);
    while (is_blank(*p)) ++p;
    item.type = *p;
    if (!valid_type(item.type)) return fail_text(MSG_BAD_TYPE_CHARACTER);
    ++p;
    out.items.push_back(std::move(item));
  }

  // Values: ten a line, each exactly its width.
  size_t cursor = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (i % 10 == 0) {
      if (!read_line(file, line)) return fail_text(MSG_DEFINITION_ERROR);
      cursor = 0;
    }
    numbered_item& item = out.items[static_cast<size_t>(i)];
    size_t width = static_cast<size_t>(item.width);
    if (cursor + width > line.size()) return fail_reported(MSG_DEFINITION_ERROR);
    item.text = line.substr(cursor, width);
    cursor += width;
    if (i + 1 <= max_definition_position && out.owner[i + 1] != 0) {
      size_t start = 0;
      while (start < item.text.size() && is_blank(item.text[start])) ++start;
      item.text.erase(0, start);
    }
  }

  // A parameter placed beyond the value list has no value.
  for (int32_t parameter = 1; parameter < definition_parameter_count; ++parameter)
    if (out.position[parameter] > count) return fail_reported(MSG_DEFINITION_ERROR);
  return 1;
}

int32_t apply_definition(const numbered_file& file, post_context* context) {
  for (int32_t number = 1; number < definition_parameter_count; ++number) {
    char type = 0;
    const char* text = nullptr;
    std::string value;
    int32_t position = file.position[number];
    if (position > 0) {
      const numbered_item& item = file.items[static_cast<size_t>(position - 1)];
      type = item.type;
      value = item.text;
    } else if (definition_default(number, &type, &text)) {
      value = text;
    } else {
      continue;  // parameter 167 belongs to no section
    }
    definition_parameter& parameter = context->parameters[number];
    parameter = definition_parameter{};
    parameter.type = type;
    parameter.text = pool_strdup(&context->pool, value.size(), value.c_str());
    if (!parameter.text) return fail_text(MSG_NO_MEMORY);
    if (type == 'I') {
      parameter.int_value = text_integer(parameter.text);
      parameter.real_value = parameter.int_value;
    } else if (type == 'R') {
      parameter.real_value = text_real(parameter.text);
    } else if (type >= '0' && type <= '9') {
      parameter.int_value = type - '0';
    }
  }
  if (context->parameters[29].text) context->parameters[29].int_value = text_integer(context->parameters[29].text);
  for (int32_t type = 1; type <= 18; ++type) build_format(context, type, context->parameters[10 + type].text);
  return 1;
}

// A file written under a temporary name and renamed into place when complete, so that a failed
// conversion never leaves a half-written file in place of the old one.
class replacing_file {
 public:
  explicit replacing_file(const std::string& path) : target_(win::NativePath(win::ToUtf16(path))) {
    std::string pattern = target_ + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) {
      close(fd);
      unlink(pattern.c_str());
      return;
    }
    temporary_ = pattern;
  }
  ~replacing_file() { discard(); }
  FILE* get() const { return file_; }
  bool commit() {
    if (!file_) return false;
    bool written = !std::ferror(file_);
    written = std::fclose(file_) == 0 && written;
    file_ = nullptr;
    if (written && std::rename(temporary_.c_str(), target_.c_str()) == 0) {
      temporary_.clear();
      return true;
    }
    discard();
    return false;
  }
  void discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
  }

 private:
  std::string target_;
  std::string temporary_;
  FILE* file_ = nullptr;
};

struct listing_group {
  int32_t parameter = 0;
  char type = 0;
  std::string text;
};

bool read_listing_integer(FILE* file, int32_t& value) {
  std::string line;
  if (!read_line(file, line)) return false;
  const char* p = line.c_str();
  return read_integer(p, value);
}

bool read_listing(const std::string& path, std::string& title, std::vector<listing_group>& groups) {
  FILE* file = engine_fopen(path.c_str(), "rb");
  if (!file) return false;
  struct closer {
    FILE* f;
    ~closer() { std::fclose(f); }
  } close_on_return{file};
  int32_t mark = 0, count = 0;
  if (!read_listing_integer(file, mark) || !read_listing_integer(file, count) || !read_line(file, title)) return false;
  if (count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    listing_group group;
    int32_t code = 0;
    if (!read_listing_integer(file, group.parameter) || !read_listing_integer(file, code) ||
        !read_line(file, group.text))
      return false;
    // A numbered file can hold more values than its section lines can name (a listing of it
    // gives those no parameter), but a parameter placed there would be lost.
    if (i >= max_definition_position && group.parameter != 0) return false;
    if (group.parameter == 93) --code;
    group.type = static_cast<char>(code);
    if (group.text.size() > static_cast<size_t>(max_listing_text)) group.text.resize(max_listing_text);
    groups.push_back(std::move(group));
  }
  return true;
}

}  // namespace

const int32_t* definition_section(int32_t section) {
  if (section < 1 || section > definition_section_count) return nullptr;
  return sections[section - 1];
}

int32_t definition_default(int32_t parameter, char* type, const char** text) {
  if (parameter >= 82 && parameter <= 91) {
    *type = 'C';
    *text = print_extensions[parameter - 82];
    return 1;
  }
  for (const default_row& row : default_rows)
    if (parameter >= row.first && parameter <= row.last) {
      *type = row.type;
      *text = row.text;
      return 1;
    }
  return 0;
}

const char* definition_error_text() { return current_session().definition_error.c_str(); }

int32_t read_definition_file(int32_t kind, post_context* context, const char* post_name) {
  current_session().definition_error.clear();
  if (!context) return fail_text(MSG_NO_CURRENT_POST);
  numbered_file file;
  if (!read_numbered_file(post_file_path(post_name, kind_extension(kind)), file)) return 0;
  return apply_definition(file, context);
}

int32_t write_definition_listing(int32_t kind, const char* post_name) {
  std::string listing_path = post_file_path(post_name, kind_extension(kind)) + ".dat";
  replacing_file listing(listing_path);
  if (!listing.get()) {
    std::printf("Error - cannot open file %s for writing\n", listing_path.c_str());
    return 0;
  }
  post_context* scratch = create_post_context("temporary");
  numbered_file file;
  current_session().definition_error.clear();
  if (!scratch || !read_numbered_file(post_file_path(post_name, kind_extension(kind)), file) ||
      !apply_definition(file, scratch)) {
    if (!scratch) current_session().definition_error = message_text(MSG_NO_MEMORY);
    std::printf("Error - %s\n", current_session().definition_error.c_str());
    free_post_context(scratch);
    return 0;
  }
  FILE* out = listing.get();
  int32_t count = static_cast<int32_t>(file.items.size());
  std::fprintf(out, "%d\n%d\n%s\n", definition_listing_mark, count, file.title.c_str());
  for (int32_t position = 1; position <= count; ++position) {
    int32_t parameter = position <= max_definition_position ? file.owner[position] : 0;
    char type;
    const char* text;
    if (parameter != 0) {
      type = scratch->parameters[parameter].type;
      text = scratch->parameters[parameter].text;
    } else {
      type = file.items[static_cast<size_t>(position - 1)].type;
      text = file.items[static_cast<size_t>(position - 1)].text.c_str();
    }
    int32_t code = static_cast<unsigned char>(type) + (parameter == 93 ? 1 : 0);
    std::fprintf(out, "%d\n%d\n%s\n", parameter, code, text ? text : "");
  }
  free_post_context(scratch);
  if (!listing.commit()) {
    std::printf("Error - cannot write to file %s\n", listing_path.c_str());
    return 0;
  }
  return 1;
}

int32_t read_definition_listing(int32_t kind, const char* post_name) {
  std::string target_path = post_file_path(post_name, kind_extension(kind));
  std::string listing_path = target_path + ".dat";
  std::string title;
  std::vector<listing_group> groups;
  if (!read_listing(listing_path, title, groups)) {
    std::printf("Error - Cannot read file %s\n", listing_path.c_str());
    return 0;
  }
  replacing_file target(target_path);
  if (!target.get()) {
    std::printf("Error - Cannot write to file %s\n", target_path.c_str());
    return 0;
  }
  FILE* out = target.get();
  int32_t count = static_cast<int32_t>(groups.size());
  int written = kind == DEFINITION_DX2 ? std::fprintf(out, "%s\n  15  20%4d\n", title.c_str(), count)
                                       : std::fprintf(out, "V08\n  15  20%4d\n", count);
  if (written < 0) {
    std::printf("Error - cannot write to file %s\n", target_path.c_str());
    return 0;
  }
  for (int32_t section = 1; section <= definition_section_count; ++section) {
    int32_t n = 0;
    for (const int32_t* parameter = sections[section - 1]; *parameter; ++parameter, ++n) {
      int32_t position = 0;
      for (int32_t i = 0; i < count && position == 0; ++i)
        if (groups[static_cast<size_t>(i)].parameter == *parameter) position = i + 1;
      std::fprintf(out, "%4d", position);
    }
    for (; n < 20; ++n) std::fputs("   0", out);
    std::fputs("\n", out);
  }
  for (int32_t i = 0; i < count; ++i) {
    const listing_group& group = groups[static_cast<size_t>(i)];
    size_t width = group.text.empty() ? 1 : group.text.size();
    std::fprintf(out, "%4d %c", static_cast<int32_t>(width), group.type);
    if (i % 10 == 9 || i == count - 1) std::fputs("\n", out);
  }
  for (int32_t i = 0; i < count; ++i) {
    const listing_group& group = groups[static_cast<size_t>(i)];
    std::fputs(group.text.empty() ? " " : group.text.c_str(), out);
    if (i % 10 == 9 || i == count - 1) std::fputs("\n", out);
  }
  if (!target.commit()) {
    std::printf("Error - cannot write to file %s\n", target_path.c_str());
    return 0;
  }
  return 1;
}
