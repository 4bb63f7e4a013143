#pragma once
// Connections of a 5-axis run: the move from the end of one segment or procedure to the start of
// the next is decided by the post. A connection is classified (tool change, short, long, through
// safe), the post's BEGINNING OF CONNECT block may choose another scenario, the scenario's actions
// run as LINEAR MOTION, MOVE TO SAFE, SET UCS and MACHINE CONTROL blocks, and END OF CONNECT closes
// it. Also the safe-position move and the small motion helpers of the 5-axis run. Points handed in
// are in the reference frame; angles are internal angles.

#include <cstdint>

#include "post/engine/language/variables.h"

struct post_context;

// Move kinds, targets and contexts of the scenario actions.
enum connection_move_kind : int32_t { CON_FAST = 1, CON_MAXFEED = 2, CON_FEED = 3 };
enum connection_target : int32_t { CON_P2 = 1, CON_HOME = 2, CON_ZERO = 3 };
enum connection_context : int32_t { CON_AFTER_TOOL = 1, CON_PROC = 2, CON_CYCLE = 3, CON_5X_SWAP = 4 };
enum connection_kind : int32_t { KIND_SHORT = 1, KIND_LONG = 2, KIND_THROUGH_SAFE = 3, KIND_TOOL_CHANGE = 4 };

constexpr int32_t MSG_SAFE_AXES = 1117;
constexpr int32_t MSG_NO_SCENARIO = 1118;
constexpr int32_t MSG_ACTION_NOT_SUPPORTED = 1119;
constexpr int32_t MSG_TOOL_NOT_ALONG_MAJOR = 1120;
constexpr int32_t MSG_MOVE_AXIS_LETTER = 1121;
constexpr int32_t MSG_MOVE_UP_LETTER = 1122;
constexpr int32_t MSG_MOVE_DOWN_LETTER = 1123;
constexpr int32_t MSG_MOVE_UP_AXES = 1124;
constexpr int32_t MSG_MOVE_DOWN_AXES = 1125;
constexpr int32_t MSG_TOO_MANY_STEPS = 1127;

// What a run keeps of its connections (a session holds it).
struct connection_state {
  int32_t kind = KIND_SHORT;
  bool moved[3] = {false, false, false};
  double alpha = 0, beta = 0;  // the connection's current angles
  bool check_axis = false;
  bool forced = false;         // the action being run is forced
  char last_ucs[max_text_length + 1] = "???";
  double ucs_alpha = 0, ucs_beta = 0;
  int32_t inside = 0;
  bool safe_done = false;      // set by a move to the safe position
};

// The text CON_SCENARIO takes for a kind.
const char* connection_kind_text(int32_t kind);

int32_t connect_to(post_context* context, const double target[3], int32_t con_context, const double tool_axis[3],
                   double alpha, double beta, bool rotation);
// target: the machine point of the connection.
int32_t run_connection(const double target[3], post_context* context, int32_t con_context, const double tool_axis[3],
                       double alpha, double beta, bool rotation);
int32_t run_scenario(post_context* context, const char* name);
int32_t move_to_safe(post_context* context, const char* axes);
int32_t connection_move(post_context* context, int32_t kind, bool forced, int32_t qualifier);
// LINEAR MOTION feed moves through count points (output coordinates), the second first when asked.
int32_t feed_moves(post_context* context, int32_t count, const double points[][3], bool second_first);
int32_t linear_move(post_context* context, const double point[3], bool fast);
// The two points of a retract from p along d.
void retract_points(const double p[3], const double d[3], double first[3], double second[3]);
// Two points on a curve leaving p towards q, tangent to the move and bent away along the tool axis.
void clearance_points(const double p[3], const double q[3], const double tool_axis[3], double first[3],
                      double second[3]);

// True while a connection move or a stepped rotary move runs its blocks.
bool inside_connection_move();
void set_inside_connection_move(bool inside);

