#include "post/engine/language/distribution_post.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "post/engine/language/compiled_post.h"
#include "post/engine/language/engine_files.h"
#include "post/engine/language/engine_state.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/language_session.h"

namespace {

// The scrambler's constants. Every distribution post ever written depends on them: never change
// them. The register is 128 bits; bit i is bit (i % 8) of byte i / 8 of the seed. A step shifts
// every bit one place up (bit 127 drops out) and puts the feedback into bit 0; the feedback is
// feedback_a[field at bit 3] xor feedback_b[field at bit 77], fields being 5 bits wide, low bit
// first. The key is the 5-bit field at bit 41.
constexpr char seed_text[] = "Vorlanex-KVO-DX2";
constexpr char feedback_a[] = "10110010011101000110101100101110";
constexpr char feedback_b[] = "01101001110010110001011101001011";
constexpr int32_t warm_up_steps = 131;
constexpr int32_t field_a_bit = 3;
constexpr int32_t field_b_bit = 77;
constexpr int32_t key_bit = 41;

static_assert(sizeof seed_text - 1 <= 16);
static_assert(sizeof feedback_a - 1 == 32 && sizeof feedback_b - 1 == 32);
// The register is kept as two 64-bit halves; each field lies within one of them.
static_assert(field_a_bit + 5 <= 64 && key_bit + 5 <= 64 && field_b_bit >= 64 && field_b_bit + 5 <= 128);

// A feedback table as a word whose bit i is entry i.
constexpr uint32_t table_bits(const char (&table)[33]) {
  uint32_t bits = 0;
  for (int32_t i = 0; i < 32; ++i) bits |= static_cast<uint32_t>(table[i] - '0') << i;
  return bits;
}
constexpr uint32_t feedback_a_bits = table_bits(feedback_a);
constexpr uint32_t feedback_b_bits = table_bits(feedback_b);

scrambler_state& scrambler() { return current_language_session().scrambler; }

constexpr unsigned char ESC = 27;
constexpr size_t padded_width = 80;
constexpr int source_piece_size = 9999;  // pieces of at most 9,998 characters

// The compiled post is written beside its target as "<target>.<process id>.tmp" and renamed into
// place when complete, so a write that is cut off (the process killed, the disk full) leaves the
// older post whole. The temporary files of processes that no longer run are removed before the
// next write of the same post.
std::string temporary_name(const std::string& target, long process) {
  return target + "." + std::to_string(process) + ".tmp";
}

void remove_orphaned_temporaries(const std::string& target) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".";
  DIR* listing = opendir(folder.c_str());
  if (!listing) return;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    long process = std::strtol(digits.c_str(), nullptr, 10);
    if (process <= 0 || process == static_cast<long>(getpid())) continue;
    if (kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
    unlink((folder + "/" + name).c_str());
  }
  closedir(listing);
}

// A new file for writing, with the permissions a plain create gives; null when it cannot be made.
FILE* create_temporary(const std::string& path) {
  int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  FILE* file = fdopen(descriptor, "wb");
  if (!file) close(descriptor);
  return file;
}

// Flushes the file to disk and closes it: false when any of it failed.
bool finish_file(FILE* file) {
  bool ok = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  return std::fclose(file) == 0 && ok;
}

void step_register(scrambler_state& state, int32_t count) {
  for (int32_t n = 0; n < count; ++n) {
    uint32_t a = static_cast<uint32_t>(state.low >> field_a_bit) & 31;
    uint32_t b = static_cast<uint32_t>(state.high >> (field_b_bit - 64)) & 31;
    uint64_t feedback = ((feedback_a_bits >> a) ^ (feedback_b_bits >> b)) & 1;
    state.high = (state.high << 1) | (state.low >> 63);
    state.low = (state.low << 1) | feedback;
  }
}

// Clears the register, loads the seed and runs the warm-up steps.
void reset_register(scrambler_state& state) {
  state = scrambler_state{};
  for (size_t i = 0; i < sizeof seed_text - 1; ++i) {
    uint64_t byte = static_cast<unsigned char>(seed_text[i]);
    if (i < 8)
      state.low |= byte << (8 * i);
    else
      state.high |= byte << (8 * (i - 8));
  }
  step_register(state, warm_up_steps);
}

int32_t register_key(const scrambler_state& state) { return static_cast<int32_t>((state.low >> key_bit) & 31); }

void scramble_with(scrambler_state& state, char* text, int32_t direction) {
  for (char* p = text; *p; ++p) {
    int32_t c = static_cast<unsigned char>(*p);
    int32_t key = register_key(state);
    if (c >= 31 && c < 128) {
      if (direction == 1)
        c = c == 31 ? 127 : (c ^ key) - 1;
      else
        c = c == 127 ? 31 : (c + 1) ^ key;
      *p = static_cast<char>(c);
    }
    step_register(state, 8);
  }
}

}  // namespace

void scrambler_reset() { reset_register(scrambler()); }

void scrambler_step(int32_t count) { step_register(scrambler(), count); }

int32_t scrambler_key() { return register_key(scrambler()); }

void scramble_line(char* text, int32_t direction) { scramble_with(scrambler(), text, direction); }

int32_t write_distribution_post(const char* source_name, const char* target_name) {
  std::string dir = engine().post_dir;
  std::string source_path = dir + (source_name ? source_name : "");
  std::string target_path = dir + (target_name ? target_name : "");

  FILE* source = engine_fopen(source_path.c_str(), "rb");
  if (!source) return record_first_error(message_text(MSG_DX2_SOURCE));
  std::string final_path = engine_native_path(target_path.c_str());
  remove_orphaned_temporaries(final_path);
  std::string temporary_path = temporary_name(final_path, static_cast<long>(getpid()));
  FILE* target = final_path.empty() ? nullptr : create_temporary(temporary_path);
  if (!target) {
    std::fclose(source);
    return record_first_error(message_text(MSG_DX2_TARGET));
  }

  // A source that is itself a distribution post is compiled from the text the lexer unscrambles;
  // that text is what the new post holds, not the scrambled bytes scrambled once more.
  int first = std::getc(source);
  bool scrambled_source = first == ESC;
  if (!scrambled_source && first != EOF) std::ungetc(first, source);
  scrambler_state source_register;
  if (scrambled_source) reset_register(source_register);

  scrambler_reset();
  std::string out(1, static_cast<char>(ESC));
  std::string piece(source_piece_size, '\0');
  bool ok = true;
  while (std::fgets(piece.data(), source_piece_size, source)) {
    if (scrambled_source) scramble_with(source_register, piece.data(), 0);
    std::string line(piece.c_str());
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.size() < padded_width) line.append(padded_width - line.size(), ' ');
    line += '\n';
    scramble_line(line.data(), 1);
    out += line;
    if (std::fwrite(out.data(), 1, out.size(), target) != out.size()) {
      ok = false;
      break;
    }
    out.clear();
  }
  if (ok && !out.empty() && std::fwrite(out.data(), 1, out.size(), target) != out.size()) ok = false;
  if (std::ferror(source)) ok = false;
  std::fclose(source);
  if (!finish_file(target)) ok = false;
  if (ok && std::rename(temporary_path.c_str(), final_path.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(temporary_path.c_str());
    return record_first_error(message_text(MSG_DX2_TARGET));
  }
  return 1;
}
