#pragma once
// A small ISO G-code checker of our own for the tests, independent of the engine: it reads an NC
// program line by line and reports malformed words and broken modal rules. A block holds an
// optional block number N, words of a letter and a number, and comments in parentheses; a line
// of "%" marks the start or end of the tape. Checked: numbers well formed (sign, digits, at most
// one point); known letters; integer words where a control needs integers (N, O, G, M, T, D, H);
// every G in a known modal group and at most one G per group in a block; at most one M of each
// group; no letter twice in a block; F above 0 and S not negative; a feed motion (G1, G2, G3 or a
// drill cycle) only after a feed is given; arcs with a centre (I, J, K or R); no empty lines.

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gcode {

struct report {
  std::vector<std::string> errors;
  int blocks = 0;
  int rapid_moves = 0;   // blocks with axis words in G0
  int feed_moves = 0;    // in G1
  int arc_moves = 0;     // in G2 or G3
  int cycles = 0;        // drill cycles G81 to G89 with a position
  int tool_changes = 0;  // M6
  bool ended = false;    // M2 or M30 seen
  int motions() const { return rapid_moves + feed_moves + arc_moves; }
};

namespace detail {

// Modal group of a G code (times 10 for G codes with a decimal such as G28.1); -1 for unknown.
inline int g_group(int code10) {
  if (code10 % 10) return -1;
  switch (code10 / 10) {
    case 0: case 1: case 2: case 3: case 80: case 81: case 82: case 83: case 84: case 85: case 86: case 87:
    case 88: case 89: return 1;  // motion
    case 17: case 18: case 19: return 2;  // plane
    case 90: case 91: return 3;  // distance
    case 93: case 94: return 5;  // feed mode
    case 20: case 21: return 6;  // units
    case 40: case 41: case 42: return 7;  // cutter compensation
    case 43: case 44: case 49: return 8;  // tool length offset
    case 98: case 99: return 10;  // cycle return
    case 54: case 55: case 56: case 57: case 58: case 59: return 12;  // work offset
    case 4: case 10: case 28: case 30: case 53: case 92: return 0;  // non-modal
    default: return -1;
  }
}

// Group of an M code: 4 stop, 6 tool change, 7 spindle, 8 coolant; -1 unknown.
inline int m_group(int code) {
  switch (code) {
    case 0: case 1: case 2: case 30: return 4;
    case 6: return 6;
    case 3: case 4: case 5: return 7;
    case 7: case 8: case 9: return 8;
    default: return -1;
  }
}

// A number as a control reads it: optional sign, digits with at most one point, at least one digit.
inline bool read_number(const std::string& line, size_t& at, double& value, bool& integer) {
  size_t start = at;
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) ++at;
  int digits = 0, points = 0;
  while (at < line.size() && (std::isdigit(static_cast<unsigned char>(line[at])) || line[at] == '.')) {
    if (line[at] == '.')
      ++points;
    else
      ++digits;
    ++at;
  }
  if (digits == 0 || points > 1) return false;
  std::string text = line.substr(start, at - start);
  value = std::strtod(text.c_str(), nullptr);
  integer = points == 0;
  return true;
}

}  // namespace detail

inline report check(const std::string& program) {
  report out;
  const std::set<char> letters = {'N', 'O', 'G', 'M', 'T', 'S', 'F', 'X', 'Y', 'Z', 'A', 'B', 'C',
                                  'I', 'J', 'K', 'R', 'P', 'Q', 'D', 'H', 'L', 'U', 'V', 'W'};
  const std::set<char> integers = {'N', 'O', 'G', 'M', 'T', 'D', 'H'};
  const std::set<char> axes = {'X', 'Y', 'Z', 'A', 'B', 'C'};
  int motion = -1;  // modal motion G code, -1 before the first
  bool feed_given = false;
  int number = 0;
  size_t begin = 0;
  while (begin < program.size()) {
    size_t end = program.find('\n', begin);
    std::string line = program.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    begin = end == std::string::npos ? program.size() : end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto fail = [&](const std::string& what) { out.errors.push_back("line " + std::to_string(number) + ": " + what + ": " + line); };
    if (line.empty()) {
      fail("empty line");
      continue;
    }
    if (line == "%") continue;
    ++out.blocks;

    std::map<char, double> words;
    std::map<int, int> g_groups;
    std::set<int> m_groups;
    int block_motion = -1;
    bool non_modal_axes = false;  // G28, G30, G53, G92 take the axis words
    bool ok = true;
    size_t at = 0;
    while (at < line.size() && ok) {
      char c = line[at];
      if (c == ' ' || c == '\t') {
        ++at;
        continue;
      }
      if (c == '(') {
        size_t close = line.find(')', at);
        if (close == std::string::npos || line.find('(', at + 1) < close) {
          fail("unbalanced comment");
          ok = false;
          break;
        }
        at = close + 1;
        continue;
      }
      if (c == ')') {
        fail("unbalanced comment");
        ok = false;
        break;
      }
      char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (!letters.count(letter)) {
        fail(std::string("unknown letter ") + c);
        ok = false;
        break;
      }
      ++at;
      double value = 0;
      bool integer = false;
      if (!detail::read_number(line, at, value, integer)) {
        fail(std::string("malformed number after ") + letter);
        ok = false;
        break;
      }
      if (integers.count(letter) && !integer && letter != 'G') {
        fail(std::string("integer expected after ") + letter);
        ok = false;
        break;
      }
      if (letter == 'G') {
        int code10 = static_cast<int>(value * 10 + 0.5);
        int group = detail::g_group(code10);
        if (group < 0 || value < 0) {
          fail("unknown G code");
          ok = false;
          break;
        }
        if (g_groups.count(group)) {
          fail("two G codes of one modal group");
          ok = false;
          break;
        }
        g_groups[group] = code10 / 10;
        if (group == 1) block_motion = code10 / 10;
        if (code10 == 280 || code10 == 300 || code10 == 530 || code10 == 920) non_modal_axes = true;
        continue;
      }
      if (letter == 'M') {
        int group = detail::m_group(static_cast<int>(value));
        if (group < 0 || value < 0) {
          fail("unknown M code");
          ok = false;
          break;
        }
        if (!m_groups.insert(group).second) {
          fail("two M codes of one group");
          ok = false;
          break;
        }
        if (value == 6) ++out.tool_changes;
        if (value == 2 || value == 30) out.ended = true;
        continue;
      }
      if (words.count(letter)) {
        fail(std::string("letter twice: ") + letter);
        ok = false;
        break;
      }
      words[letter] = value;
    }
    if (!ok) continue;

    if (words.count('N') && line.find_first_not_of(" \t") != line.find_first_of("Nn")) fail("block number not first");
    if (words.count('F') && words['F'] <= 0) fail("feed not above 0");
    if (words.count('S') && words['S'] < 0) fail("negative spindle speed");
    if (words.count('T') && words['T'] < 0) fail("negative tool number");
    if (words.count('F')) feed_given = true;
    if (block_motion >= 0) motion = block_motion;
    bool has_axes = false;
    for (char a : axes) has_axes = has_axes || words.count(a);
    if (!has_axes || non_modal_axes || motion == 80) continue;
    if (motion < 0) {
      fail("axis words without a motion mode");
      continue;
    }
    bool feed_motion = motion != 0;
    if (feed_motion && !feed_given) fail("feed motion without a feed");
    if ((motion == 2 || motion == 3) && !(words.count('I') || words.count('J') || words.count('K') || words.count('R')))
      fail("arc without a centre or radius");
    if (motion == 0) ++out.rapid_moves;
    else if (motion == 1) ++out.feed_moves;
    else if (motion == 2 || motion == 3) ++out.arc_moves;
    else ++out.cycles;
  }
  return out;
}

}  // namespace gcode
