#pragma once
// Rotary planning of a 5-axis segment: for every block one of its two rotary solutions and the
// machine action needed before it (reset, long move, swap), chosen by looking at the whole
// segment; then free angles are filled, swaps moved towards the preferred swap angles and, when
// asked, free angles searched that keep the machine inside its travel box. Also the interpolation
// of rotary positions between two blocks that the motion code uses for its sub-steps. Angles are
// internal angles (degrees).

#include <cstdint>
#include "post/engine/fiveaxis/rotary_moves.h"

struct post_context;

// One block of a segment: its two solutions, the planner's choice and the action before it.
struct block_rotary_record {
  double alpha_1, beta_1;
  double alpha_2, beta_2;
  char states[4];     // 'V', 'X' or '*' for alpha 1, beta 1, alpha 2, beta 2
  uint8_t rapid;
  uint8_t plan_used;  // on the first record of a planned sub-segment: 1 or 2
  uint8_t solution;   // 1 or 2
  char action;        // '-', 'R', 'r', 'm', 'M' or 'S'
  const char* block;  // the toolpath record (its text from the '/' on)
  // The block's position and tool direction in the reference frame, as the gathering read them.
  double position[3];
  double direction[3];
};

struct plan_entry {
  double alpha, beta;
  double intermediate_alpha, intermediate_beta;
  char action;
  uint8_t solution;
  uint8_t marker;
};

// One interpolated sub-point of a rotary move.
struct rotary_substep {
  double alpha, beta;
  double direction[3];
  double position[3];
};

constexpr int32_t MSG_NO_SAFE_FREE_ANGLE = 1198;
constexpr int32_t planning_error_not_free = 31;

// Block codes of a segment.
constexpr int32_t segment_linear = 28;
constexpr int32_t segment_cycle = 12;

// What the planner keeps through a run (a session holds it): the minimum and maximum angles since
// the last reset or swap and the entry that had it, the axes that may move by whole turns, and
// the generator of the swap relocation.
struct planner_state {
  double alpha_minimum = 0, alpha_maximum = 0;
  double beta_minimum = 0, beta_maximum = 0;
  int32_t last_reset = 0;
  bool a_may_shift = false;
  bool b_may_shift = false;
  uint32_t random_state = 1;
};

// The chosen angles of a record, and the other ones.
double chosen_alpha(const block_rotary_record& r);
double chosen_beta(const block_rotary_record& r);
double other_alpha(const block_rotary_record& r);
double other_beta(const block_rotary_record& r);
char chosen_state(const block_rotary_record& r, bool alpha);

// Plans a whole segment of count records starting at the current machine angles: 1, or 0 when a
// block has no usable solution or a limit search failed (message 1198 then reported).
int32_t plan_5x_segment(const block_runner& blocks, block_rotary_record* records, int32_t count, double alpha,
                        double beta, int32_t code, bool first_segment);
int32_t plan_sub_segment(int32_t code, int32_t count, block_rotary_record* records, double alpha, double beta,
                         plan_entry* plan_1, plan_entry* plan_2);
int32_t plan_rotary_actions(plan_entry* plan, block_rotary_record* records, int32_t count, double alpha,
                            double beta, int32_t mode, bool first_of_two, int32_t code);
int32_t plan_score(int32_t count, const plan_entry* plan);
int32_t count_plans(int32_t count, const block_rotary_record* records);
// previous may be null on the first block; moves holds the four candidate moves G, H, F, I.
int32_t choose_solution(bool first, double alpha, double beta, double travel_1, double travel_2,
                        const rotary_move moves[4], const block_rotary_record& record,
                        const block_rotary_record* previous);
// The preferred solution of a record for the previous angles; 0 when none is usable.
int32_t preferred_solution(const block_rotary_record& record, double alpha, double beta);

// Sub-points of the move from (alpha, beta) at p0, d0 to the end record at p1, d1: n sub-points into
// out, or without out only the choice of the end record's solution. 1 or 2, 0 on failure (or no
// choice without output).
int32_t interpolate_rotary_move(double alpha, double beta, const double p0[3], const double p1[3],
                                const double d0[3], const double d1[3], const block_rotary_record& end, int32_t n,
                                rotary_substep* out);
int32_t interpolate_linear(double alpha, double beta, const double p0[3], const double p1[3], const double d0[3],
                           const double d1[3], const block_rotary_record& end, int32_t n, rotary_substep* out);
// Alpha first then beta, or beta first (when (T ? P : Q)): N + M sub-points into out.
int32_t interpolate_two_phase(double alpha, double beta, const double p0[3], const double p1[3], const double d0[3],
                              const double d1[3], const block_rotary_record& end, int32_t n, int32_t m,
                              rotary_substep* out, bool p, bool q, bool t);

// Searches the angle of one axis (alpha when is_alpha) that keeps the machine inside its travel
// box at the position: 1 when found or already inside (the angle replaced), 0 after message 1198
// or when none is found within 180 steps each way.
int32_t find_limit_safe_angle(double* alpha, double* beta, const double position[3], bool is_alpha);

void fill_free_angles(block_rotary_record* records, int32_t count, int32_t code, bool first_segment, bool alpha);
void relocate_swaps(const block_runner& blocks, block_rotary_record* records, int32_t count);
// The flip of x into the axis limits (x itself when it does not fit).
double flipped_angle(double x, bool is_a);

// The C library's generator of the swap relocation, with its fixed start.
void planner_srand(uint32_t seed);
int32_t planner_rand();

// Start of a run: generator and trackers.
void reset_planner();
