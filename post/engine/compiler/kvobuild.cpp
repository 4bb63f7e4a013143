// kvobuild: the console compiler of post definitions. It compiles NAME.ex2 into the distribution
// post NAME.dx2 in the source's folder, or converts the post's numbered definition file to or from
// its listing (-o, -d, -s, -g). All messages go to standard output; the exit code is 0 on success,
// 1 when the compilation or conversion fails and 2 for a faulty command line.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/win/module.h"
#include "platform/win/resources.h"
#include "platform/win/text.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/generated_posts.h"
#include "post/engine/language/traces.h"
#include "post/engine/run/definition_file.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"

namespace {

HMODULE g_messages = nullptr;

enum class mode { compile, list_df2, list_dx2, rebuild_df2, rebuild_dx2 };

struct command_line {
  bool listing = false;
  bool generate = false;
  mode action = mode::compile;
  std::string file;
};

void print_line(const char* text) {
  std::fputs(text, stdout);
  std::fputs("\n", stdout);
}

void load_message(int32_t number, char* buffer) {
  char16_t text[message_buffer_size];
  int n = LoadStringW(g_messages, static_cast<UINT>(number), text, static_cast<int>(message_buffer_size));
  if (n <= 0) return;
  std::string utf8 = win::ToUtf8(std::u16string_view(text, static_cast<size_t>(n)));
  std::snprintf(buffer, message_buffer_size, "%s", utf8.c_str());
}

// 0 when the arguments are sound; otherwise the message has been printed.
int parse_command_line(int argc, char** argv, command_line& line) {
  if (argc < 2) {
    std::fputs("Error: Missing file name.\n", stdout);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument[0] != '-') {
      if (i != argc - 1) {
        std::printf("Unknown option: %s\n\n", argument);
        return 2;
      }
      line.file = argument;
      continue;
    }
    switch (argument[1] | 0x20) {  // the second character, without regard to case
      case 'l': line.listing = true; break;
      case 'e': line.generate = true; break;
      case 'o': line.action = mode::list_df2; break;
      case 'd': line.action = mode::list_dx2; break;
      case 's': line.action = mode::rebuild_df2; break;
      case 'g': line.action = mode::rebuild_dx2; break;
      default:
        std::printf("\nUnknown option: %s\n", argument);
        return 2;
    }
  }
  return 0;
}

// Cuts a ".ex2" ending, then splits at the last '\', '/' or ':' into folder (with its separator)
// and name.
void split_file_name(std::string file, std::string& folder, std::string& name) {
  if (file.size() >= 4 && win::CompareNoCaseA(file.substr(file.size() - 4), ".ex2") == 0) file.resize(file.size() - 4);
  size_t cut = file.find_last_of("\\/:");
  if (cut == std::string::npos) {
    folder.clear();
    name = file;
  } else {
    folder = file.substr(0, cut + 1);
    name = file.substr(cut + 1);
  }
}

// The listing of the compiled post in NAME.LOG in the current directory; a log that cannot be
// written is reported and the compilation still counts.
void write_listing(const std::string& name) {
  std::string listing;
  print_current_post(listing);
  std::string log = name + ".LOG";
  FILE* file = std::fopen(log.c_str(), "wb");
  if (!file) {
    std::printf("Cannot open log file %s\n\n", log.c_str());
    return;
  }
  bool written = std::fwrite(listing.data(), 1, listing.size(), file) == listing.size();
  if (std::fclose(file) != 0) written = false;
  if (!written) std::printf("Cannot write to log file %s\n\n", log.c_str());
}

void write_generated_files() {
  write_exf_post();
  write_test_post();
  write_blocks_list();
  write_qualifiers_list();
  write_sysvars_list();
  write_commands_list();
  write_keywords_list();
}

}  // namespace

int main(int argc, char** argv) {
  // The one post session of the program.
  auto session = std::make_unique<post_session>();
  session_scope current(*session);
  // The message library of the current language; without it every message reads "???". Only a
  // resource file is accepted there, never code.
  std::string library = resource_path() + "/kvores.dll";
  g_messages = LoadLibraryExW(win::ToUtf16(library).c_str(), nullptr,
                              LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);

  command_line line;
  if (int fault = parse_command_line(argc, argv, line)) return fault;

  engine_init(argv[0], !line.generate);
  set_error_hook(print_line);
  set_warning_hook(print_line);
  set_runtime_error_hook(print_line);
  set_message_hook(print_line);
  set_message_text_hook(load_message);

  std::string folder, name;
  split_file_name(line.file, folder, name);
  set_post_dir(folder.c_str());
  if (line.generate) write_generated_files();

  switch (line.action) {
    case mode::list_df2: return write_definition_listing(DEFINITION_DF2, name.c_str()) ? 0 : 1;
    case mode::list_dx2: return write_definition_listing(DEFINITION_DX2, name.c_str()) ? 0 : 1;
    case mode::rebuild_df2: return read_definition_listing(DEFINITION_DF2, name.c_str()) ? 0 : 1;
    case mode::rebuild_dx2: return read_definition_listing(DEFINITION_DX2, name.c_str()) ? 0 : 1;
    case mode::compile: break;
  }
  if (!compile_post(name.c_str())) {
    flush_error();
    return 1;
  }
  if (line.listing) write_listing(name);
  std::printf("Compilation ended successfully. File \"%s.dx2\" created.\n", name.c_str());
  return 0;
}
