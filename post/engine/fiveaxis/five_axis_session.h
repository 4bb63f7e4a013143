#pragma once
// The five-axis layer's part of a post session (language/language_session.h): the machine record,
// the frames that follow the rotary angles, the machine operations installed for the run, and
// what the planner and the virtual angles keep from a run's start to its end.

#include "post/engine/fiveaxis/kinematics.h"
#include "post/engine/fiveaxis/machine_definition.h"
#include "post/engine/fiveaxis/machine_operations.h"
#include "post/engine/fiveaxis/planning.h"
#include "post/engine/language/language_session.h"

// What a run of the five-axis layer starts afresh.
struct five_axis_run_state {
  planner_state planner;
  // The rotation CALC_VIRTUAL_ANGLES last gave.
  double previous_virtual_frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class five_axis_session : public language_session {
 public:
  machine_definition machine{};
  machine_run_frames frames;
  machine_operations operations;
  five_axis_run_state five_axis_run;

 protected:
  five_axis_session() = default;
  ~five_axis_session() = default;
};

// The current session's five-axis part (see current_language_session). Every session made is a
// whole post session, so the current one has this part.
inline five_axis_session& current_five_axis_session() {
  return static_cast<five_axis_session&>(current_language_session());
}
