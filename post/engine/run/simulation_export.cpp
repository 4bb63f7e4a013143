#include "post/engine/run/simulation_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/geometry/frames.h"
#include "post/engine/language/engine_files.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/formatting.h"
#include "post/engine/language/lexer.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/post_context.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/printf_text.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/run_control.h"

namespace {

constexpr size_t max_pending = 100;
constexpr size_t comment_size = 256;
constexpr double inch = 25.4;


// Number formats of the simulation files.
format_record make_format(int32_t decimals, int32_t min_decimals, bool leading_zero, bool trailing_zero,
                          bool always_point, const char* zero) {
  format_record f{};
  f.integer_digits = 9;
  f.decimals = decimals;
  f.min_integer_digits = 1;
  f.min_decimals = min_decimals;
  f.leading_zero = leading_zero;
  f.trailing_zero = trailing_zero;
  f.plus_char = ' ';
  f.minus_char = '-';
  f.point_char = '.';
  f.always_point = always_point;
  std::snprintf(f.zero_text, sizeof f.zero_text, "%s", zero);
  return f;
}
const format_record motion_format = make_format(4, 1, true, false, true, "0.");
const format_record holder_format = make_format(3, 1, false, false, false, "0");
const format_record shape_format = make_format(6, 6, false, true, true, "0.000000");

// Colour kinds of recorded preview points.
enum colour_kind : int32_t { KIND_FEED = 1, KIND_RAPID = 2, KIND_OTHER = 3 };

simulation_writer_state& writer() { return current_session().simulation; }

post_context* context() { return engine().current_post; }

bool switch_on() {
  post_context* post = context();
  return post && post->parameters[149].int_value != 0;
}

bool on(int32_t variable) { return get_int(variable) != 0; }

// Lines end with CR LF in both files.
void put_lines(FILE* file, const std::string& text) {
  if (!file) return;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  std::fwrite(out.data(), 1, out.size(), file);
}

void sim_write(const std::string& text) {
  if (writer().sim && !on(SV_SIM_SUPPRESS_OUTPUT)) put_lines(writer().sim, text);
}
void asc_write(const std::string& text) { put_lines(writer().asc, text); }

std::string number_text(const format_record& format, double value, const char* name) {
  std::string out;
  if (!format_number(&format, value, name, out)) return "";
  return out;
}

std::string without_line_end(const std::string& line) {
  return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
}

void add_pending(const std::string& text) {
  if (writer().pending.size() >= max_pending)
    writer().pending.back() = "too many comments...\n";
  else
    writer().pending.push_back(text);
}

// The file names of the run's output: FILE_NAME and OUTPUT_DIR when the post set them.
std::string output_path(const char* extension) {
  std::string directory = has_value(SV_OUTPUT_DIR, 0) ? get_text(SV_OUTPUT_DIR, 0) : engine().output_dir;
  std::string name = has_value(SV_FILE_NAME, 0) && *get_text(SV_FILE_NAME, 0) ? get_text(SV_FILE_NAME, 0)
                                                                                : engine().output_name;
  return directory + name + extension;
}

int32_t feed_of(double value) { return static_cast<int32_t>(std::floor(value + 0.5)); }

int32_t block_number() { return get_int(SV_BLOCK_NUM); }

double machine_a() { return get_machine_a(SV_A_CURPOS); }
double machine_b() { return get_machine_b(SV_B_CURPOS); }

// ---------------------------------------------------------------- positions

// A point of the variables' coordinates where the simulator sees it: plus the tool length, the
// table and head offsets, the machine zero and X_SIM_OFFSET ....
void motion_position(const double point[3], double out[3]) {
  double offset[3] = {0, 0, 0};
  if (on(SV_MACH_SIM_TOOLCOMP)) vec_add(offset, offset, machine().tool_length_vector);
  bool table = on(SV_M5_RTCP_TAB);
  bool head = get_int(SV_M5_RTCP_HEAD) == 1;
  if (table || head || writer().zero_in_use) {
    double frame[12], raw[3] = {0, 0, 0}, head_offset[3] = {0, 0, 0};
    machine_frame_at(machine_a(), machine_b(), frame, raw, head_offset);
    if (table) vec_add(offset, offset, raw);
    if (head) vec_sub(offset, offset, head_offset);
    if (writer().zero_in_use) vec_add(offset, offset, writer().zero_offset);
  }
  for (int32_t k = 0; k < 3; ++k) out[k] = point[k] + offset[k] + get_number(SV_X_SIM_OFFSET + k, 0);
}

void variable_position(int32_t first, double out[3]) {
  double point[3];
  get_point_vars(first, point);
  motion_position(point, out);
}

// A point of the variables' coordinates as a record position of the reference frame.
void to_reference(const double point[3], double out[3]) { frame_apply(out, point, block_state().output.m); }
void direction_to_reference(const double direction[3], double out[3]) {
  double rotation[12];
  std::memcpy(rotation, block_state().output.m, sizeof rotation);
  rotation[9] = rotation[10] = rotation[11] = 0;
  frame_apply(out, direction, rotation);
}

void tool_axis(double axis[3]) {
  get_vector_vars(SV_I_CURPOS, axis);
  if (vec_length(axis) < 1e-9) {
    axis[0] = axis[1] = 0;
    axis[2] = 1;
  }
  vec_normalize(axis);
}

// ---------------------------------------------------------------- G-code echo

std::string formatted(int32_t variable) {
  std::string out;
  if (post_context* post = context()) format_variable(post, variable, 0, out);
  return out;
}

std::string sequence_text() {
  int32_t number = get_int(SV_SEQ_NUM) == get_int(SV_SEQ_START) ? get_int(SV_SEQ_MAX)
                                                                  : get_int(SV_SEQ_NUM) - get_int(SV_SEQ_INC);
  post_context* post = context();
  int32_t type = get_format_type(SV_SEQ_NUM);
  std::string out;
  if (post && type > 0 && type < format_type_count && format_number(&post->formats[type], number, "SEQ_NUM", out))
    return out;
  return std::to_string(number);
}

std::string expand_echo(const std::string& text, bool rapid) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) break;
    bool modal = false;
    if (text[i] == 'M' || text[i] == 'm') {
      modal = true;
      if (++i >= text.size()) break;
    }
    char code = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    std::string field;
    int32_t key = -1;
    switch (code) {
      case 'X': case 'Y': case 'Z': {
        int32_t k = code - 'X';
        key = ECHO_X + k;
        field = std::string(1, code) + formatted(SV_X_CURPOS + k) + " ";
        break;
      }
      case 'A':
        key = ECHO_A;
        field = std::string(get_text(SV_M5_A_LETTER, 0)) + formatted(SV_A_CURPOS) + " ";
        break;
      case 'B':
        key = ECHO_B;
        field = std::string(get_text(SV_M5_B_LETTER, 0)) + formatted(SV_B_CURPOS) + " ";
        break;
      case 'F':
        key = ECHO_F;
        if (!rapid) {
          field = "F" + formatted(SV_MCH_FEED) + " ";
        } else {
          field = get_text(SV_SIM_SHOW_GCODE_RAPID, 0);
          if (field.rfind("-%M", 0) == 0) {
            field = field.substr(3);
            modal = false;
          }
        }
        break;
      case 'L':
        key = ECHO_L;
        field = std::string(get_text(rapid ? SV_CODE_LIN_FAST : SV_CODE_LIN_FEED, 0)) + " ";
        break;
      case 'N': field = sequence_text(); break;
      case 'K': field = printf_text("%5d", block_number()); break;
      default:
        if (code >= '1' && code <= '9') {
          int32_t n = code - '1';
          key = ECHO_EXTRA1 + n;
          field = std::string(get_text(SV_MACH_SIM_LETTER1 + n, 0)) + formatted(SV_MACH_SIM_AXIS1 + n) + " ";
        } else {
          out += text[i];
          continue;
        }
    }
    if (key >= 0) {
      if (modal && field == writer().echo_last[key]) continue;
      writer().echo_last[key] = field;
    }
    out += field;
  }
  return out;
}

void clear_echo() {
  for (std::string& text : writer().echo_last) text.clear();
}

// ---------------------------------------------------------------- motion lines

struct motion {
  bool rapid = false;
  double position[3] = {0, 0, 0};
  double a = 0, b = 0;
  int32_t feed = 0;
  int32_t block = 0;
  const char* comment = nullptr;
  const char* echo_text = nullptr;  // expanded instead of SIM_SHOW_GCODE_FORMAT
  bool as_recorded = false;         // a replayed motion keeps its kind and feed
};

std::string axes_text(const motion& m) {
  double p[3];
  std::memcpy(p, m.position, sizeof p);
  if (on(SV_REVERSE_X_AXIS)) p[0] = -p[0];
  if (on(SV_REVERSE_Y_AXIS)) p[1] = -p[1];
  if (on(SV_REVERSE_Z_AXIS)) p[2] = -p[2];
  double a = on(SV_M5_A_REVERSED) ? -m.a : m.a;
  double b = on(SV_M5_B_REVERSED) ? -m.b : m.b;
  std::string out;
  for (const char* order = get_text(SV_MACH_SIM_ORDER, 0); *order; ++order) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*order)));
    if (c >= 'X' && c <= 'Z') {
      out += std::string(1, c) + number_text(motion_format, p[c - 'X'], "MW_MACHMOVE") + " ";
    } else if (c == 'A') {
      out += std::string(get_text(SV_M5_A_LETTER, 0)) + number_text(motion_format, a, "MW_MACHMOVE") + " ";
    } else if (c == 'B') {
      out += std::string(get_text(SV_M5_B_LETTER, 0)) + number_text(motion_format, b, "MW_MACHMOVE") + " ";
    } else if (c >= '1' && c <= '9') {
      int32_t n = c - '1';
      out += std::string(get_text(SV_MACH_SIM_LETTER1 + n, 0)) +
             number_text(motion_format, get_number(SV_MACH_SIM_AXIS1 + n, 0), "MW_MACHMOVE") + " ";
    }
  }
  return out;
}

// A line of the operation: written while an operation is open, else kept for the next one.
void emit(const std::string& line) {
  if (writer().operation_open)
    sim_write(line);
  else
    add_pending(line);
}

void flush_pending(const std::string& motion_line) {
  std::string base = motion_line;
  for (const std::string& text : writer().pending) {
    if (text.rfind("MW_MACHMOVE", 0) == 0) {
      sim_write(text);
      base = text.substr(0, text.find('#')) + "\n";
    } else {
      sim_write(without_line_end(base) + text);
    }
  }
  writer().pending.clear();
}

void write_motion(motion m) {
  if (!writer().open) return;
  // Rapid motions at the air feed or the rapid feed.
  post_context* post = context();
  if (m.rapid && !m.as_recorded) {
    if (air_feed_on()) {
      m.rapid = false;
      m.feed = feed_of(air_feed_value());
    } else if (post && post->parameters[52].int_value != 0) {
      m.rapid = false;
      m.feed = feed_of(post->parameters[53].real_value);
    }
  }
  if (!writer().active.empty()) {
    recording& r = *writer().active.back().second;
    recorded_motion entry{};
    std::memcpy(entry.point, m.position, sizeof entry.point);
    entry.feed = m.feed;
    entry.block = m.block;
    entry.rapid = m.rapid;
    r.motions.push_back(entry);
    std::memcpy(writer().last_simulated, m.position, sizeof writer().last_simulated);
    return;
  }
  std::string axes = axes_text(m);
  if (error_occurred()) return;
  std::string head = std::string("MW_MACHMOVE ") + (m.rapid ? "RAPID" : "FEED") + " " + axes;
  std::string tail = printf_text("F%d BLK%d", m.feed, m.block);
  std::string line = head + tail + "\n";
  if (writer().operation_open) {
    writer().last_motion = line;
    flush_pending(line);
  }
  bool show = on(SV_SIM_SHOW_GCODE_OUTPUT);
  std::string written = line;
  if (show) {
    std::string format = m.echo_text ? m.echo_text : get_text(SV_SIM_SHOW_GCODE_FORMAT, 0);
    std::string echo = " # " + expand_echo(format, m.rapid);
    echo += m.comment ? printf_text(" (%s)\n", m.comment) : "\n";
    written = head + tail + echo;
  }
  emit(written);
  if (!show && m.comment) emit(head + printf_text("F%d BLK%d # %s\n", m.feed, m.block, m.comment));
  std::memcpy(writer().last_simulated, m.position, sizeof writer().last_simulated);
}

// ---------------------------------------------------------------- preview

int32_t rapid_colour() {
  post_context* post = context();
  bool as_feed = air_feed_on() || (post && post->parameters[52].int_value != 0);
  return as_feed ? COLOUR_MAXFEED : COLOUR_RAPID;
}

void write_preview_point(const double point[3], int32_t colour) {
  if (colour != writer().last_colour) {
    asc_write(printf_text("RGB %s\n", writer().colours[colour].c_str()));
    asc_write(printf_text("PA %.5f %.5f %.5f\n", writer().last_point[0], writer().last_point[1], writer().last_point[2]));
    writer().last_colour = colour;
  }
  asc_write(printf_text("PE %.5f %.5f %.5f\n", point[0], point[1], point[2]));
  std::memcpy(writer().last_point, point, sizeof writer().last_point);
}

void draw_point(const double point[3], int32_t colour) {
  if (!writer().open) return;
  if (!writer().active.empty()) {
    recorded_point entry{};
    std::memcpy(entry.point, point, sizeof entry.point);
    entry.kind = colour == COLOUR_FEED ? KIND_FEED : colour == COLOUR_RAPID ? KIND_RAPID : KIND_OTHER;
    writer().active.back().second->points.push_back(entry);
    return;
  }
  write_preview_point(point, colour);
}

void draw_connection(const double target[3], const double axis[3]) {
  if (!writer().open) return;
  if (!writer().active.empty()) {
    draw_point(target, COLOUR_CONNECT);
    return;
  }
  double delta[3];
  vec_sub(delta, target, writer().last_point);
  if (writer().last_colour != COLOUR_NONE && !writer().colours[COLOUR_CONNECT].empty() && vec_length(delta) > 0) {
    asc_write(printf_text("RGB %s\n", writer().colours[COLOUR_CONNECT].c_str()));
    asc_write(printf_text("PA %.5f %.5f %.5f\n", writer().last_point[0], writer().last_point[1], writer().last_point[2]));
    double axis_change[3];
    vec_sub(axis_change, axis, writer().last_axis);
    double h = vec_dot(delta, axis);
    if (vec_length(axis_change) < 1e-9 && h != 0) {
      double corner[3];
      for (int32_t k = 0; k < 3; ++k) corner[k] = h > 0 ? writer().last_point[k] + h * axis[k] : target[k] - h * axis[k];
      asc_write(printf_text("PE %.5f %.5f %.5f\n", corner[0], corner[1], corner[2]));
    }
    asc_write(printf_text("PE %.5f %.5f %.5f\n", target[0], target[1], target[2]));
  }
  std::memcpy(writer().last_point, target, sizeof writer().last_point);
  std::memcpy(writer().last_axis, axis, sizeof writer().last_axis);
  writer().last_colour = COLOUR_NONE;
}

// ---------------------------------------------------------------- arcs

// The points of an arc from start around centre by `sweep` degrees about the normal, the last one
// the end; the rise along the normal spread over the pieces when helical.
std::vector<std::vector<double>> arc_points(const double start[3], const double centre[3], const double end[3],
                                            const double normal[3], double sweep, bool helical) {
  std::vector<std::vector<double>> points;
  double w[3];
  vec_copy(w, normal);
  vec_normalize(w);
  double d[3];
  vec_sub(d, start, centre);
  double height = vec_dot(d, w);
  double u[3];
  for (int32_t k = 0; k < 3; ++k) u[k] = d[k] - height * w[k];
  double radius = vec_length(u);
  vec_normalize(u);
  double v[3];
  vec_cross(v, w, u);
  double tolerance = run().tolerance;
  double piece = 360;
  if (radius > 0 && tolerance / radius < 2) piece = radians_to_degrees(2 * std::acos(1 - tolerance / radius));
  int32_t by_angle = piece > 0 ? static_cast<int32_t>(std::ceil(std::fabs(sweep) / piece)) : 0;
  int32_t n = std::max(get_int(SV_ARCS_MIN_SEGS), by_angle);
  if (n <= 0) return points;
  double rise = 0;
  if (helical) {
    double along[3];
    vec_sub(along, end, start);
    rise = vec_dot(along, w) / n;
  }
  for (int32_t i = 1; i < n; ++i) {
    double angle = degrees_to_radians(i * sweep / n);
    std::vector<double> p(3);
    for (int32_t k = 0; k < 3; ++k)
      p[static_cast<size_t>(k)] = centre[k] + height * w[k] + radius * (std::cos(angle) * u[k] + std::sin(angle) * v[k]) +
                                  i * rise * w[k];
    points.push_back(p);
  }
  points.push_back({end[0], end[1], end[2]});
  return points;
}

// The arc's centre in the variables' coordinates by the arc-centre mode.
void arc_centre(const double start[3], double centre[3]) {
  post_context* post = context();
  int32_t mode = post ? post->parameters[116].int_value : 1;
  double value[3];
  if (mode == 1) {
    get_point_vars(SV_X_CENTER, centre);
    return;
  }
  get_vector_vars(SV_X_CENTER, value);
  for (int32_t k = 0; k < 3; ++k)
    centre[k] = mode == 2 ? start[k] + value[k] : mode == 3 ? start[k] - value[k] : value[k];
}

void arc_normal(int32_t plane, double normal[3]) {
  normal[0] = plane == 1 || plane == 2 ? 0 : 1;
  normal[1] = plane == 2 ? 1 : 0;
  normal[2] = plane == 1 ? 1 : 0;
}

void write_arc() {
  double start[3], end[3], centre[3], normal[3];
  get_point_vars(SV_X_LASTPOS, start);
  get_point_vars(SV_X_CURPOS, end);
  arc_centre(start, centre);
  arc_normal(get_int(SV_ARC_PLN), normal);
  double sweep = get_number(SV_ARC_ANG, 0);
  bool helical = get_int(SV_ARC_HELICAL) == 1;
  // The simulator's points carry the offsets of motion positions.
  double sim_start[3], sim_end[3], sim_centre[3];
  motion_position(start, sim_start);
  motion_position(end, sim_end);
  motion_position(centre, sim_centre);
  auto points = arc_points(sim_start, sim_centre, sim_end, normal, sweep, helical);
  if (!points.empty()) {
    writer().echo_last[ECHO_X].clear();
    writer().echo_last[ECHO_Y].clear();
  }
  std::string arc_echo = printf_text(" ARC (%s)", get_text(SV_CIRC_MOV, 0));
  for (size_t i = 0; i < points.size(); ++i) {
    motion m;
    std::memcpy(m.position, points[i].data(), sizeof m.position);
    m.a = machine_a();
    m.b = machine_b();
    m.feed = feed_of(get_number(SV_MCH_FEED, 0));
    m.block = block_number();
    if (i + 1 < points.size()) m.echo_text = arc_echo.c_str();
    write_motion(m);
    if (error_occurred()) return;
  }
  // A fitted arc has no record that drew it into the preview.
  if (writer().arc_record_drawn) return;
  double ref_start[3], ref_end[3], ref_centre[3], ref_normal[3];
  to_reference(start, ref_start);
  to_reference(end, ref_end);
  to_reference(centre, ref_centre);
  direction_to_reference(normal, ref_normal);
  for (const auto& p : arc_points(ref_start, ref_centre, ref_end, ref_normal, sweep, helical)) draw_point(p.data(), COLOUR_FEED);
}

// ---------------------------------------------------------------- operations and tools

// A tool length of the record: converted to millimetres where the reader did not convert it.
double tool_length(int32_t variable) {
  double value = get_number(variable, 0);
  return get_format_type(variable) != FMT_COORDINATES ? value / writer().unit_scale : value;
}

double round3(double value) { return std::round(value * 1000) / 1000; }

std::string holder(double value) { return number_text(holder_format, value, "MW_TOOL"); }
std::string shape(double value) { return number_text(shape_format, value, "MW_TOOL"); }

struct tool_definition {
  std::string tool_lines;     // MW_TOOL_NUMBER and MW_TOOL_COMMENT
  std::string holder_groups;  // after MW_TOOL_HLD_DEF
  std::string shape_lines;    // MW_TOOL_ARB_DEF to MW_TOOL_LEN_COMPENSATION
};

tool_definition define_tool() {
  tool_definition t;
  t.tool_lines = printf_text("MW_TOOL_NUMBER %d\n", get_int(SV_TOOL_NUM));
  t.tool_lines += std::string("MW_TOOL_COMMENT \"") + get_text(SV_TOOL_NAME, 0) + (writer().tool_change_note ? " (tool change)" : "") + "\"\n";
  writer().tool_change_note = false;
  // Holder stages: stage 1 always, the others when they have a bottom diameter.
  double height = 0;
  for (int32_t n = 0; n < 10; ++n) {
    double bottom = tool_length(SV_HOLD_BOT01 + n);
    if (n > 0 && round3(bottom) == 0) continue;
    double top = tool_length(SV_HOLD_TOP01 + n);
    double cone = tool_length(SV_HOLD_CON01 + n);
    double total = tool_length(SV_HOLD_TOT01 + n);
    if (round3(top) == 0) cone = total = 0;
    t.holder_groups += " " + holder(bottom) + " " + holder(height) + " " + holder(top) + " " + holder(height + cone) + " " +
                       holder(top) + " " + holder(height + total);
    height += total;
  }
  // The cutter, with an extension above a conical cutting length.
  double clear = tool_length(SV_CLEAR_LENG);
  double length = tool_length(SV_CUT_LENGTH);
  double angle = get_number(SV_CON_ANG, 0);
  int32_t kind = get_int(SV_E_TOL_TYPE);
  double diameter = tool_length(SV_DIAMETER_);
  bool flat_kind = kind == 11 || kind == 12 || kind == 13;
  post_context* post = context();
  double rounded_angle = post ? round_to_variable_format(post, angle, SV_CON_ANG) : angle;
  double extension = 0;
  double clear_used = clear;
  std::string prefix;
  if (!flat_kind && rounded_angle > 0) {
    extension = clear - length;
    clear_used = length;
    double width = diameter + 2 * length * std::tan(degrees_to_radians(angle));
    prefix = holder(width) + " 0 " + holder(width) + " " + holder(extension) + " ";
  }
  double shank_bottom = tool_length(SV_SHANK_BOT), shank_top = tool_length(SV_SHANK_TOP);
  double shank_cone = tool_length(SV_SHANK_CON), shank_total = tool_length(SV_SHANK_TOT);
  if (round3(shank_top) == 0) shank_bottom = shank_cone = shank_total = 0;
  t.shape_lines = "MW_TOOL_ARB_DEF " + prefix + holder(shank_bottom) + " " + holder(extension) + " " + holder(shank_top) +
                  " " + holder(extension + shank_cone) + " " + holder(shank_top) + " " + holder(extension + shank_total) + "\n";
  double radius = tool_length(SV_TOOL_RAD);
  double r = flat_kind ? 0 : 1 - std::tan(degrees_to_radians(45 - angle / 2));
  double apt_diameter = diameter + 2 * radius * r;
  if (kind == 5) apt_diameter *= 0.85;
  t.shape_lines += "MW_TOOL_DEF_APT " + shape(apt_diameter) + " " + shape(length) + " " + shape(clear_used) + " " + shape(radius) +
                   " " + shape(get_number(SV_TOOL_ANGLE, 0)) + " " + shape(angle) + " " +
                   std::to_string(kind >= 7 && kind <= 13 ? 1 : 0) + "\n";
  double chordal = std::min(0.01, std::max(0.001, apt_diameter * 0.05));
  t.shape_lines += printf_text("MW_TOOL_PROFILE_CHORDAL_TOL %f\n", chordal);
  t.shape_lines += "MW_TOOL_LEN_COMPENSATION " + holder(shank_total + extension + clear_used + height) + "\n";
  return t;
}

bool recording_transformation() {
  for (const auto& [transformation, r] : writer().active)
    if (transformation) return true;
  return false;
}

std::string comment_line(const std::string& comment) {
  return "MW_OP_COMMENT \"" + (comment.empty() ? std::string(" ") : comment) + "\"\n";
}

void end_operation() {
  if (writer().operation_open) sim_write("MW_OP_END\n");
  writer().pending.clear();
  writer().operation_open = false;
}

void start_operation() {
  std::string comment = get_text(SV_PROC_COMMENT, 0);
  if (recording_transformation()) {
    tool_definition t = define_tool();
    writer().header.present = true;
    writer().header.comment = comment;
    writer().header.tool_lines = t.tool_lines;
    writer().header.holder_groups = t.holder_groups;
    writer().header.shape_lines = t.shape_lines;
    return;
  }
  ++writer().operation_counter;
  sim_write("MW_OP_START\n");
  sim_write(printf_text("MW_OP_NUMBER %d\n", writer().operation_counter));
  sim_write(comment_line(comment));
  post_context* post = context();
  double threshold = get_number(SV_SIM_IN_MOTION_CHECK, 0);
  if (post) threshold = round_to_variable_format(post, threshold, SV_SIM_IN_MOTION_CHECK);
  if (threshold > 0) sim_write(printf_text("MW_MACHINE_AXIS_INTERPOLATION_BY_THRESHOLD_ANGLE %f\n", threshold));
  writer().operation_open = true;
  tool_definition t = define_tool();
  sim_write(t.tool_lines);
  if (get_int(SV_SIM_SPINDLE_NUM) > 0) sim_write(printf_text("MW_TOOL_ID %d\n", get_int(SV_SIM_SPINDLE_NUM)));
  sim_write("MW_TOOL_HLD_DEF" + t.holder_groups + "\n");
  sim_write(t.shape_lines);
}

void start_stored_operation() {
  end_operation();
  ++writer().operation_counter;
  sim_write("MW_OP_START\n");
  sim_write(printf_text("MW_OP_NUMBER %d\n", writer().operation_counter));
  sim_write(comment_line(writer().header.comment));
  writer().operation_open = true;
  sim_write(writer().header.tool_lines);
  sim_write("MW_TOOL_HLD_DEF" + writer().header.holder_groups + "\n");
  sim_write(writer().header.shape_lines);
}

// ---------------------------------------------------------------- recording and replay

void start_recording() {
  bool transformation = on(SV_SUB_TRANSFORM);
  recording& r = writer().recordings[{transformation, get_int(SV_SUB_NUMBER)}];
  r = recording{};
  if (transformation) writer().header = stored_header{};
  writer().active.emplace_back(transformation, &r);
}

void stop_recording() {
  if (!writer().active.empty()) writer().active.pop_back();
}

void replay() {
  bool transformation = on(SV_SUB_TRANSFORM);
  if (transformation && writer().header.present) start_stored_operation();
  auto found = writer().recordings.find({transformation, get_int(SV_SUB_NUMBER)});
  if (found == writer().recordings.end()) return;
  recording& r = found->second;
  double layer = get_number(SV_LAYER_Z, 0);
  if (!r.called) {
    r.called = true;
    r.first_layer = layer;
    tool_axis(r.axis);
    r.a = machine_a();
    r.b = machine_b();
  }
  double shift[3];
  for (int32_t k = 0; k < 3; ++k) shift[k] = transformation ? writer().replay_shift[k] : r.axis[k] * (layer - r.first_layer);
  for (const recorded_motion& entry : r.motions) {
    motion m;
    for (int32_t k = 0; k < 3; ++k) m.position[k] = entry.point[k] + shift[k];
    m.rapid = transformation && entry.rapid;
    m.a = r.a;
    m.b = r.b;
    m.feed = entry.feed;
    m.block = entry.block;
    m.as_recorded = true;
    write_motion(m);
    if (error_occurred()) return;
  }
  double preview_shift[3];
  direction_to_reference(shift, preview_shift);
  for (const recorded_point& entry : r.points) {
    double p[3];
    vec_add(p, entry.point, preview_shift);
    draw_point(p, entry.kind == KIND_FEED ? COLOUR_FEED : entry.kind == KIND_RAPID ? COLOUR_RAPID : COLOUR_MAXFEED);
  }
}

// ---------------------------------------------------------------- opening

void read_zero_offset() {
  vec_zero(writer().zero_offset);
  writer().zero_in_use = false;
  if (!on(SV_M5_USE_MACH)) return;
  for (int32_t k = 0; k < 3; ++k) writer().zero_offset[k] = -machine().machine_zero_at_definition[k];
  writer().zero_in_use = writer().zero_offset[0] != 0 || writer().zero_offset[1] != 0 || writer().zero_offset[2] != 0;
}

void release() {
  if (writer().sim) std::fclose(writer().sim);
  if (writer().asc) std::fclose(writer().asc);
  writer() = simulation_writer_state{};
}

void open_files() {
  release();
  writer().open = true;
  writer().sim = engine_fopen(output_path(".sim").c_str(), "wb");
  writer().asc = engine_fopen(output_path(".asc").c_str(), "wb");
  read_zero_offset();
  if (equal_nocase(get_text(SV_PFM_UNITS, 0), "INCH")) {
    sim_write("MW_UNITS_METRIC 2\n");
    writer().unit_scale = inch;
  } else {
    sim_write("MW_UNITS_METRIC 1\n");
    writer().unit_scale = 1;
  }
  const int32_t colours[5] = {SV_ASC_COLOR_FEED, SV_ASC_COLOR_MAXFEED, SV_ASC_COLOR_RAPID, SV_ASC_COLOR_CYCLE,
                              SV_ASC_COLOR_CONNECT};
  for (int32_t k = 0; k < 5; ++k) writer().colours[k] = get_text(colours[k], 0);
}

void write_one_motion(int32_t code, int32_t qualifier) {
  motion m;
  variable_position(SV_X_CURPOS, m.position);
  m.a = machine_a();
  m.b = machine_b();
  m.block = block_number();
  m.rapid = code == BLOCK_LINEAR_MOTION && (qualifier == 3 || qualifier == 5);
  m.feed = m.rapid ? 0 : feed_of(get_number(SV_MCH_FEED, 0));
  bool double_row = !on(SV_SIM_SUPPRESS_DOUBLE_ROW);
  if (code == BLOCK_RECONFIG_MACHINE && double_row) m.comment = "Machine Re-configure";
  if (code == simulation_move_machine_code && double_row) m.comment = "Manual Move";
  write_motion(m);
  if (code != BLOCK_LINEAR_MOTION || writer().arc_record_drawn) return;
  if (machine_ops().inside_connection && machine_ops().inside_connection()) return;
  // A rapid run at the rapid feed keeps its rapid colour in the preview.
  bool rapid = m.rapid || block_state().rapid_as_feed;
  draw_point(block_state().current_position, rapid ? rapid_colour() : COLOUR_FEED);
}

}  // namespace

void reset_simulation_export() {
  release();
  machine_ops().simulation_block = simulation_block;
  machine_ops().simulation_comment = simulation_comment;
  machine_ops().machine_zero_changed = simulation_reread_machine_zero;
}

void release_simulation_files() { release(); }

bool simulation_files_open() { return writer().open; }

void simulation_block(int32_t code, int32_t qualifier) {
  if (!switch_on()) return;
  if (code == BLOCK_BEGINNING_OF_TAPE) {
    if (*get_text(SV_QUALIFIER_NAME, 0) == '\0') open_files();
    return;
  }
  if (!writer().open) return;
  switch (code) {
    case BLOCK_BEGINNING_OF_PROC: clear_echo(); break;
    case BLOCK_BEGINNING_OF_SUB: start_recording(); break;
    case BLOCK_CIRCULAR_MOTION: write_arc(); break;
    case BLOCK_END_OF_FILE: close_simulation_files(); break;
    case BLOCK_END_OF_SUB: stop_recording(); break;
    case BLOCK_LINEAR_MOTION:
    case BLOCK_RECONFIG_MACHINE:
    case simulation_move_machine_code: write_one_motion(code, qualifier); break;
    case BLOCK_SUBROUTINE_CALL: replay(); break;
    case BLOCK_TOOL_CHANGE: writer().tool_change_note = true; break;
    case BLOCK_START_PROC: start_operation(); break;
    case BLOCK_START_OF_LOOP:
    case BLOCK_END_OF_LOOP:
    case BLOCK_HOME_SHIFT:
      for (int32_t k = 0; k < 3; ++k) writer().replay_shift[k] = get_number(SV_X_TOTAL_SHIFT + k, 0);
      break;
    default: break;
  }
}

void simulation_comment(const char* text) {
  if (!writer().open || on(SV_SUPPRESS_SIM_COMMENTS)) return;
  // "%NAME" of a system variable becomes its formatted value.
  std::string expanded;
  for (const char* p = text ? text : ""; *p;) {
    if (*p == '%') {
      const char* q = p + 1;
      while (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_') ++q;
      std::string name(p + 1, q);
      int32_t number = name.empty() ? -1 : find_variable(name.c_str());
      if (number >= first_system_variable) {
        expanded += formatted(number);
        p = q;
        continue;
      }
    }
    expanded += *p++;
  }
  std::string line = " # " + expanded;
  if (line.size() > comment_size - 1) line.resize(comment_size - 1);
  line += "\n";
  if (writer().operation_open && !writer().last_motion.empty())
    sim_write(without_line_end(writer().last_motion) + line);
  else
    add_pending(line);
}

void simulation_end_operation() {
  if (writer().open) end_operation();
}

void close_simulation_files() {
  if (!writer().open) return;
  end_operation();
  release();
}

void simulation_preview_arc(const double start[3], record_field* fields, const double origin_frame[12]) {
  writer().arc_record_drawn = false;
  if (!writer().open || !switch_on()) return;
  double end[3], centre[3];
  std::memcpy(end, start, sizeof end);
  std::memcpy(centre, start, sizeof centre);
  double sweep = 0;
  int32_t plane = 1;
  for (int32_t i = 0; fields[i].variable != FIELD_END; ++i) {
    const record_field& f = fields[i];
    if (!f.set || f.is_text) continue;
    if (f.variable >= SV_X_CURPOS && f.variable <= SV_Z_CURPOS) end[f.variable - SV_X_CURPOS] = f.number;
    if (f.variable >= SV_X_CENTER && f.variable <= SV_Z_CENTER) centre[f.variable - SV_X_CENTER] = f.number;
    if (f.variable == SV_ARC_ANG) sweep = f.number;
    if (f.variable == SV_ARC_PLN) plane = static_cast<int32_t>(f.number);
  }
  // Planes 1 to 3 lie in the procedure's UCS, 11 to 13 in the machine frame.
  const double* frame = plane >= 11 ? block_state().output.m : origin_frame;
  int32_t column = plane % 10 == 1 ? 2 : plane % 10 == 2 ? 1 : 0;
  double normal[3] = {frame[column], frame[3 + column], frame[6 + column]};
  for (const auto& p : arc_points(start, centre, end, normal, sweep, get_int(SV_ARC_HELICAL) == 1))
    draw_point(p.data(), COLOUR_FEED);
  writer().arc_record_drawn = true;
}

void simulation_preview_arc_done() { writer().arc_record_drawn = false; }

void simulation_cycle() {
  if (!writer().open || !switch_on()) return;
  double axis[3], initial[3], clear[3], depth[3];
  tool_axis(axis);
  variable_position(SV_X_CYC_DZINIT, initial);
  variable_position(SV_X_CYC_CLEAR, clear);
  variable_position(SV_X_CYC_DEPTH, depth);
  double last[3];
  vec_copy(last, writer().last_simulated);
  double h_last = vec_dot(last, axis), h_clear = vec_dot(clear, axis);
  bool raised = h_last > h_clear;
  double above[3];
  for (int32_t k = 0; k < 3; ++k) above[k] = raised ? clear[k] + (h_last - h_clear) * axis[k] : clear[k];
  std::string code = get_text(SV_CYC_CODE, 0);
  std::string positioning = printf_text("Cycle (%s) Positioning", code.c_str());
  std::string cutting = printf_text("Cycle (%s) %s", code.c_str(), "%X %Y %Z");
  std::string retract = printf_text("Cycle (%s) Retract", code.c_str());
  auto move = [&](const double* p, bool rapid, const std::string& echo) {
    motion m;
    std::memcpy(m.position, p, sizeof m.position);
    m.rapid = rapid;
    m.a = machine_a();
    m.b = machine_b();
    m.feed = rapid ? 0 : feed_of(get_number(SV_MCH_FEED, 0));
    m.block = block_number();
    m.echo_text = echo.c_str();
    write_motion(m);
  };
  double difference[3];
  vec_sub(difference, last, above);
  if (vec_length(difference) > 1e-9) {
    if (h_last < h_clear) {
      double up[3];
      for (int32_t k = 0; k < 3; ++k) up[k] = last[k] + (h_clear - h_last) * axis[k];
      move(up, true, positioning);
    }
    move(above, true, positioning);
  }
  if (raised) move(clear, true, positioning);
  move(depth, false, cutting);
  // CYC_RETR holds the code text by now; the record's own code tells the retract.
  bool to_initial = std::strcmp(block_state().retract_code, "1") == 0;
  move(to_initial ? initial : clear, true, retract);
  // The preview: points of the record without the simulator's offsets.
  double p_initial[3], p_clear[3], p_depth[3], p_axis[3];
  get_point_vars(SV_X_CYC_DZINIT, p_initial);
  get_point_vars(SV_X_CYC_CLEAR, p_clear);
  get_point_vars(SV_X_CYC_DEPTH, p_depth);
  double r_initial[3], r_clear[3], r_depth[3], r_axis[3], r_above[3];
  to_reference(p_initial, r_initial);
  to_reference(p_clear, r_clear);
  to_reference(p_depth, r_depth);
  vec_copy(p_axis, axis);
  direction_to_reference(p_axis, r_axis);
  double lift = vec_dot(writer().last_point, r_axis) - vec_dot(r_clear, r_axis);
  bool preview_raised = lift > 0;
  for (int32_t k = 0; k < 3; ++k) r_above[k] = r_clear[k] + (preview_raised ? lift : 0) * r_axis[k];
  draw_connection(r_above, r_axis);
  if (preview_raised) draw_point(r_clear, COLOUR_RAPID);
  draw_point(r_depth, COLOUR_CYCLE);
  draw_point(r_clear, COLOUR_CYCLE);
  draw_point(to_initial ? r_initial : r_clear, COLOUR_RAPID);
}

void simulation_safe_move(const char* axes) {
  if (!writer().open || !switch_on()) return;
  const char* text = axes ? axes : "";
  for (const char* p = text; *p; ++p) {
    switch (std::toupper(static_cast<unsigned char>(*p))) {
      case 'A': writer().echo_last[ECHO_A].clear(); break;
      case 'B': writer().echo_last[ECHO_B].clear(); break;
      case 'X': writer().echo_last[ECHO_X].clear(); break;
      case 'Y': writer().echo_last[ECHO_Y].clear(); break;
      case 'Z': writer().echo_last[ECHO_Z].clear(); break;
      default: break;
    }
  }
  std::string comment = printf_text("safe pos. %s", text);
  motion m;
  variable_position(SV_X_CURPOS, m.position);
  m.rapid = true;
  m.a = machine_a();
  m.b = machine_b();
  m.block = block_number();
  m.comment = comment.c_str();
  write_motion(m);
}

void simulation_preview_connection(const double target[3], const double axis[3]) {
  if (!writer().open || !switch_on()) return;
  draw_connection(target, axis);
}

void simulation_reread_machine_zero() {
  if (writer().open) read_zero_offset();
}
