// The user's guides in docs/ against the engine. Their tables of the engine's vocabulary (words,
// constants, format types, system variables, records and qualifiers, scenario actions), of the
// message texts and of the definition file (sections, defaults) are made here from the engine's
// tables and must equal the guides' generated sections; KVO_UPDATE_DOCS=1 rewrites those sections
// instead. The hand-written tables that name parts of the engine (common variables, choice codes,
// the parameters a run reads into variables) and the sample post are checked by what the engine
// does with them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/module.h"
#include "platform/win/resources.h"
#include "platform/win/text.h"
#include "post/engine/language/checks.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/definition_file.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/tests/engine_test_env.h"

namespace {

namespace fs = std::filesystem;

using kvotest::runtime_errors;

const fs::path docs_dir = fs::path(KVO_EXAMPLE_POSTS).parent_path().parent_path() / "docs";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string format_name(int32_t type) {
  const char* name = keyword_text(KW_CHARACTER + type);
  return name ? name : "?";
}

std::string cell(std::string text) {
  for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2)) text.replace(at, 1, "\\|");
  return text;
}

std::string number_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

bool hidden(int32_t variable) { return is_hidden_variable(variable); }

std::string variable_name(int32_t variable) {
  int32_t row = variable - first_system_variable;
  return row >= 0 && row < system_variable_row_count ? system_variable_table[row].name : "?";
}

// The record part of a field list (up to its first -1) and the block variables after it.
std::vector<int32_t> record_fields(const int32_t* list) {
  std::vector<int32_t> fields;
  for (int32_t i = 0; list && list[i] != FIELD_END; ++i) fields.push_back(list[i]);
  return fields;
}
std::vector<int32_t> block_variables(const int32_t* list) {
  std::vector<int32_t> variables;
  if (!list) return variables;
  int32_t i = 0;
  while (list[i] != FIELD_END) ++i;
  for (++i; list[i] != FIELD_END; ++i) variables.push_back(list[i]);
  return variables;
}

std::string field_text(const std::vector<int32_t>& fields) {
  std::string text;
  for (int32_t field : fields) {
    if (!text.empty()) text += " ";
    switch (field) {
      case FIELD_POINT: text += "[point]"; break;
      case FIELD_DIRECTION: text += "[direction]"; break;
      case FIELD_CODE: text += "[code]"; break;
      case FIELD_GROUP_BEGIN: text += "["; break;
      case FIELD_GROUP_END: text += "]"; break;
      default: text += "`" + variable_name(field) + "`"; break;
    }
  }
  return text.empty() ? "none" : text;
}

// ---- the generated sections ----

std::string words_section() {
  std::string text;
  std::set<std::string> seen;
  for (const keyword_row* row = keyword_table; row->text; ++row) {
    if (!seen.insert(row->text).second) continue;
    text += (text.empty() ? "`" : " `") + std::string(row->text) + "`";
  }
  return text + "\n";
}

std::string constants_section() {
  std::string text = "| constant | value |\n|---|---|\n";
  for (const keyword_row* row = keyword_table; row->text; ++row)
    if (row->code >= 301 && row->code <= 401)
      text += "| `" + std::string(row->text) + "` | " + number_text(constant_value(row->code)) + " |\n";
  return text;
}

std::string format_types_section() {
  std::string text = "| type | name | holds |\n|---|---|---|\n";
  for (int32_t type = 0; type < format_type_count; ++type)
    text += "| " + std::to_string(type) + " | `" + format_name(type) + "` | " + (type == FMT_CHARACTER ? "a text" : "a number") +
            " |\n";
  return text;
}

std::string scenario_actions_section() {
  std::string text = "| action | arguments |\n|---|---|\n";
  for (const scenario_action_row& row : scenario_action_table) {
    std::string arguments;
    for (int32_t i = 0; i < row.argument_count; ++i)
      arguments += std::string(i ? ", " : "") + (row.argument_kinds[i] == ARGUMENT_TEXT ? "text" : "number");
    text += "| `" + std::string(row.text) + "` | " + arguments + " |\n";
  }
  return text;
}

std::string system_variables_section() {
  int32_t hidden_count = 0;
  std::string rows;
  for (int32_t row = 0; row < system_variable_row_count; ++row) {
    int32_t variable = first_system_variable + row;
    if (hidden(variable)) {
      ++hidden_count;
      continue;
    }
    std::string codes;
    for (const block_row& block : block_table) {
      if (block.qualifier_index != 0) continue;
      std::vector<int32_t> fields = record_fields(block.fields);
      if (std::find(fields.begin(), fields.end(), variable) != fields.end())
        codes += (codes.empty() ? "" : ", ") + std::to_string(block.code);
    }
    rows += "| `" + std::string(system_variable_table[row].name) + "` | `" +
            format_name(system_variable_table[row].format_type) + "` | " + codes + " |\n";
  }
  return "The " + std::to_string(system_variable_row_count - hidden_count) +
         " system variables a post can name, with their format type and the record codes whose fields fill them; " +
         std::to_string(hidden_count) + " more are kept by the engine to itself.\n\n" +
         "| variable | format | in the records |\n|---|---|---|\n" + rows;
}

std::string messages_section() {
  fs::path library =
      (fs::path(KOR_TEST_SOURCE_DIR) / ".." / "compiler" / "resources" / "english" / "kvores.dll").lexically_normal();
  HMODULE module = LoadLibraryExW(win::ToUtf16(library.string()).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  EXPECT_NE(module, nullptr) << library;
  std::string text = "| message | text |\n|---|---|\n";
  for (UINT number = 1100; number < 1300 && module; ++number) {
    std::string message = win::ToUtf8(win::LoadResourceString(module, number));
    if (message.empty()) continue;
    std::string one_line;
    for (size_t i = 0; i < message.size(); ++i) {
      if (message[i] != '\n') {
        one_line += message[i];
        continue;
      }
      while (i + 1 < message.size() && message[i + 1] == ' ') ++i;
      one_line += ' ';
    }
    text += "| " + std::to_string(number) + " | " + cell(one_line) + " |\n";
  }
  if (module) FreeLibrary(module);
  return text;
}

std::string qualifiers_section() {
  std::string text = "| row | code | qualifier index | block label |\n|---|---|---|---|\n";
  for (int32_t row = 0; row < block_row_count; ++row) {
    const block_row& block = block_table[row];
    std::string label = std::string(block.display_name) + ":";
    if (*block.qualifier) label += " " + std::string(block.qualifier) + ":";
    text += "| " + std::to_string(row) + " | " + std::to_string(block.code) + " | " +
            std::to_string(block.qualifier_index) + " | `" + label + "` |\n";
  }
  return text;
}

std::string record_fields_section() {
  std::string text = "| code | record | fields | set by the run |\n|---|---|---|---|\n";
  for (const block_row& block : block_table) {
    if (block.qualifier_index != 0) continue;
    std::vector<int32_t> set;
    for (int32_t variable : block_variables(block.fields)) set.push_back(variable);
    text += "| " + std::to_string(block.code) + " | " + block.display_name + " | " + field_text(record_fields(block.fields)) +
            " | " + (set.empty() ? std::string("none") : field_text(set)) + " |\n";
  }
  return text;
}

std::string sections_section() {
  std::string text = "| section | parameters, in file order |\n|---|---|\n";
  for (int32_t section = 1; section <= definition_section_count; ++section) {
    std::string list;
    for (const int32_t* p = definition_section(section); p && *p; ++p) list += (list.empty() ? "" : ", ") + std::to_string(*p);
    text += "| " + std::to_string(section) + " | " + list + " |\n";
  }
  return text;
}

std::string defaults_section() {
  std::string text = "| parameter | type | text |\n|---|---|---|\n";
  for (int32_t parameter = 1; parameter <= 182; ++parameter) {
    char type = 0;
    const char* value = nullptr;
    if (!definition_default(parameter, &type, &value)) continue;
    std::string shown = value && *value && std::string(value) != " " ? "`" + std::string(value) + "`" : "a blank";
    text += "| " + std::to_string(parameter) + " | `" + std::string(1, type) + "` | " + shown + " |\n";
  }
  return text;
}

// Compares each section with the guide's text between its markers, or rewrites it there.
void check_generated(const std::string& guide, const std::vector<std::pair<std::string, std::string>>& sections) {
  fs::path path = docs_dir / guide;
  std::string text = read_text(path);
  ASSERT_FALSE(text.empty()) << path;
  bool update = std::getenv("KVO_UPDATE_DOCS") != nullptr;
  for (const auto& [name, content] : sections) {
    std::string begin = "<!-- generated: " + name + " -->\n";
    std::string end = "<!-- end of generated: " + name + " -->";
    size_t from = text.find(begin);
    size_t to = text.find(end);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << guide << ": no section " << name;
    from += begin.size();
    std::string body = "\n" + content + "\n";
    if (update)
      text.replace(from, to - from, body);
    else
      EXPECT_EQ(text.substr(from, to - from), body)
          << guide << ": the section " << name << " differs from the engine (KVO_UPDATE_DOCS=1 rewrites it)";
  }
  if (update) std::ofstream(path, std::ios::binary) << text;
}

// The lines of a guide from the one that begins with `heading` to the next heading.
std::vector<std::string> part_of(const std::string& guide, const std::string& heading) {
  std::string text = read_text(docs_dir / guide);
  std::vector<std::string> lines;
  size_t at = text.find("\n" + heading + "\n");
  EXPECT_NE(at, std::string::npos) << guide << ": " << heading;
  if (at == std::string::npos) return lines;
  for (size_t start = text.find('\n', at + 1) + 1; start < text.size();) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.rfind("#", 0) == 0) break;
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The cells of a table row ("| a | b |"), or none for another line or the header's rule.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  if (line.rfind("| ", 0) != 0 || line.rfind("|---", 0) == 0) return out;
  size_t start = 1;
  for (size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
    std::string value = line.substr(start, bar - start);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    while (!value.empty() && value.back() == ' ') value.pop_back();
    out.push_back(value);
    start = bar + 1;
  }
  return out;
}

// The words in backquotes.
std::vector<std::string> quoted_words(const std::string& text) {
  std::vector<std::string> words;
  for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
    size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    words.push_back(text.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return words;
}

int32_t system_variable(const std::string& name) {
  for (int32_t row = 0; row < system_variable_row_count; ++row)
    if (name == system_variable_table[row].name) return first_system_variable + row;
  return -1;
}

class DocsTest : public kvotest::RunFolderTest {};

TEST_F(DocsTest, GeneratedTablesMatchTheEngine) {
  check_generated("post-language.md", {{"format-types", format_types_section()},
                                       {"scenario-actions", scenario_actions_section()},
                                       {"messages", messages_section()},
                                       {"constants", constants_section()},
                                       {"system-variables", system_variables_section()},
                                       {"words", words_section()}});
  check_generated("toolpath-records.md", {{"qualifiers", qualifiers_section()}, {"record-fields", record_fields_section()}});
  check_generated("definition-files.md", {{"sections", sections_section()}, {"defaults", defaults_section()}});
}

// Every variable the guide explains is a system variable a post can name.
TEST_F(DocsTest, CommonSystemVariablesExist) {
  int32_t rows = 0;
  for (const std::string& line : part_of("post-language.md", "### Common system variables")) {
    std::vector<std::string> row = cells(line);
    if (row.size() != 2 || row[0] == "variable") continue;
    ++rows;
    for (const std::string& name : quoted_words(row[0])) {
      int32_t variable = system_variable(name);
      EXPECT_GE(variable, 0) << name;
      EXPECT_FALSE(variable >= 0 && hidden(variable)) << name << " cannot be named by a post";
    }
  }
  EXPECT_GT(rows, 20);
}

// The codes of [code] fields: each code the guide lists gives the text of the variable it names.
TEST_F(DocsTest, ChoiceCodesAreThoseTheReaderTakes) {
  int32_t rows = 0;
  for (const std::string& line : part_of("toolpath-records.md", "## Records")) {
    std::vector<std::string> row = cells(line);
    if (row.size() != 3 || row[0] == "field") continue;
    if (line.find("CODE_") == std::string::npos) continue;
    ++rows;
    std::vector<std::string> field = quoted_words(row[0]), codes = quoted_words(row[1]), sources = quoted_words(row[2]);
    ASSERT_EQ(field.size(), 1u) << line;
    int32_t variable = system_variable(field[0]);
    ASSERT_GE(variable, 0) << line;
    if (row[1] == "any") codes = {"7", "x"};
    for (size_t i = 0; i < codes.size(); ++i) {
      const std::string& source = sources.size() == 1 ? sources[0] : sources.at(i);
      int32_t source_variable = system_variable(source);
      ASSERT_GE(source_variable, 0) << source;
      std::string expected = "text of " + source;
      set_text(source_variable, 0, expected.c_str());
      std::string got;
      EXPECT_TRUE(choice_code_text(variable, codes[i].c_str(), got)) << field[0] << " " << codes[i];
      EXPECT_EQ(got, expected) << field[0] << " " << codes[i];
    }
    if (row[1] != "any") {
      std::string got;
      EXPECT_FALSE(choice_code_text(variable, "9", got)) << field[0] << ": a code the guide does not list";
    }
  }
  EXPECT_EQ(rows, 8);
}

// The parameters the guide says a run reads into variables do so.
TEST_F(DocsTest, DefinitionParametersGiveTheirVariables) {
  ASSERT_TRUE(load("STARTUP:\n  SEQ_NUM = SEQ_NUM;\n"));
  post_context* context = engine().current_post;
  struct Row {
    int32_t parameter;
    std::vector<std::string> variables;
  };
  std::vector<Row> rows;
  std::vector<std::string> keep;
  bool in_table = false;
  for (const std::string& line : part_of("definition-files.md", "## What the parameters set")) {
    std::vector<std::string> row = cells(line);
    if (row.size() == 2 && row[0] == "parameter") in_table = row[1] == "variable";
    if (!in_table || row.size() != 2 || row[0] == "parameter") continue;
    rows.push_back({std::stoi(row[0]), quoted_words(row[1])});
  }
  ASSERT_GT(rows.size(), 60u);
  keep.reserve(rows.size());
  for (const Row& row : rows) {
    keep.push_back("P" + std::to_string(row.parameter));
    definition_parameter& parameter = context->parameters[row.parameter];
    parameter.text = keep.back().c_str();
    parameter.int_value = row.parameter;
    parameter.real_value = row.parameter + 0.5;
  }
  init_post_variables(context, false);
  for (const Row& row : rows) {
    for (const std::string& name : row.variables) {
      SCOPED_TRACE(name);
      int32_t variable = system_variable(name);
      ASSERT_GE(variable, 0);
      if (get_value_type(variable) == VALUE_TEXT) {
        EXPECT_EQ(std::string(get_text(variable, 0)), "P" + std::to_string(row.parameter));
      } else {
        double value = get_number(variable, 0);
        EXPECT_TRUE(value == row.parameter || value == row.parameter + 0.5) << value;
      }
    }
  }
}

// The guide's example of a format definition prints as it says.
TEST_F(DocsTest, FormatExampleOfTheGuide) {
  std::string guide = read_text(docs_dir / "post-language.md");
  struct Case {
    const char* definition;
    double value;
    const char* printed;
  } cases[] = {{"430000~-.0 0.", 12.5, "12.5"}, {"430000~-.0 0.", -0.25, "-.25"}, {"430000~-.0 0.", 3.0, "3"},
               {"430000~-.1 0.", 3.0, "3."}};
  EXPECT_NE(guide.find("`430000~-.0 0.`"), std::string::npos);
  for (const Case& c : cases) {
    format_record format{};
    build_format_record(format, (std::string(c.definition) + std::string(12, ' ')).c_str());
    std::string printed;
    ASSERT_EQ(format_number(&format, c.value, "X", printed), 1);
    EXPECT_EQ(printed, c.printed) << c.definition << " " << c.value;
    EXPECT_NE(guide.find(std::string("writes `") + c.printed + "`"), std::string::npos) << c.printed;
  }
}

// The complete small post of the guide compiles and runs over the sample part.
TEST_F(DocsTest, SamplePostRuns) {
  std::string guide = read_text(docs_dir / "post-language.md");
  size_t from = guide.find("```post\n");
  ASSERT_NE(from, std::string::npos);
  from += 8;
  size_t to = guide.find("```", from);
  ASSERT_NE(to, std::string::npos);
  ASSERT_TRUE(load(guide.substr(from, to - from)));
  ASSERT_TRUE(load_sample_toolpath("MILL3X_PLATE"));
  char name[run_name_size] = "OUT";
  ASSERT_EQ(run_post(nullptr, name, nullptr, nullptr, 0.01, 0), 1) << (runtime_errors().empty() ? "" : runtime_errors()[0]);
  std::string program = read((root / "out" / "OUT").string());
  for (const char* expected : {"O100 (plate 100 x 60)", "T03 M06", "X50. Y30. Z50.", "G03 X65. Y26. I0. J3.",
                               "G81 X10. Y10. Z-17. R2. F180", "M30"})
    EXPECT_NE(program.find(expected), std::string::npos) << expected << "\n" << program;
}

}  // namespace
