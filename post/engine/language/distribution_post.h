#pragma once
// The distribution post NAME.dx2: the lines of the source NAME.ex2, each padded with blanks to 80
// characters and passed through a keystream scrambler, behind one ESC byte. The lexer knows such
// a file by that first byte and unscrambles every line as it reads it.

#include <cstddef>
#include <cstdint>

// The scrambler's 128-bit register (a session holds it): bits 0 to 63 and 64 to 127.
struct scrambler_state {
  uint64_t low = 0;
  uint64_t high = 0;
};

// Clears the register, loads the seed and runs the warm-up steps.
void scrambler_reset();
// Advances the register `count` steps.
void scrambler_step(int32_t count);
// The register's current 5-bit key.
int32_t scrambler_key();
// Scrambles (direction 1) or unscrambles (direction 0) a zero-terminated text in place. Bytes
// below 31 and from 128 are left alone; the register advances 8 steps after every byte.
void scramble_line(char* text, int32_t direction);

// Writes the scrambled copy of the source as the target, both named in the post directory. A
// source that is itself scrambled (a distribution post) is copied as the text it unscrambles to.
// 1, or 0 with message 1178 (source) or 1179 (target) recorded as the first error.
int32_t write_distribution_post(const char* source_name, const char* target_name);
