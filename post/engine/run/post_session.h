#pragma once
// The post session as a whole (language/language_session.h says what a session is): the run
// layer's part on top of the language and five-axis parts. A host makes a session, makes it
// current on the thread that uses the engine, and keeps it for as long as it works with the posts
// and toolpaths loaded into it; two sessions on two threads run side by side without touching
// each other. What one run keeps from its start to its end is one value (post_run_state) that
// every run starts afresh.

#include <atomic>
#include <memory>
#include <string>

#include "post/engine/fiveaxis/five_axis_session.h"
#include "post/engine/run/arc_fitting.h"
#include "post/engine/run/arcs.h"
#include "post/engine/run/block_execution.h"
#include "post/engine/run/connections.h"
#include "post/engine/run/execution.h"
#include "post/engine/run/motion.h"
#include "post/engine/run/nc_output.h"
#include "post/engine/run/nc_reports.h"
#include "post/engine/run/procedures_tools.h"
#include "post/engine/run/report_settings.h"
#include "post/engine/run/run_control.h"
#include "post/engine/run/simulation_export.h"
#include "post/engine/run/subroutines.h"
#include "post/engine/run/toolpath_file.h"
#include "post/engine/run/toolpath_index.h"

// What one run of the run layer keeps from its start to its end.
struct post_run_state {
  run_state run;
  block_run_state block;
  missing_warnings missing;
  procedures_state procedures;
  subroutine_run_state subroutines;
  connection_state connection;
  motion_state motion;
  arc_run_links arc_links = run_arc_links();
};

class post_session final : public five_axis_session {
 public:
  post_session();
  // Releases what the session still holds (the post, the toolpath, open files, templates).
  ~post_session();

  toolpath_index toolpath{};
  toolpath_loading loading{};
  report_settings_state report_settings{};
  nc_report_state reports{};
  nc_output_state output{};
  simulation_writer_state simulation{};
  std::unique_ptr<arc_fitter_state> arc_fitter;  // large: kept apart
  double arc_tolerance = 0.0001;  // of the arc checks
  system_call_settings system_calls{};
  std::string definition_error;   // of the last numbered definition file read
  std::atomic<bool> stop_request{false};
  post_run_state post_run{};

  // A run starts: the run state of every layer is made afresh.
  void begin_run();
};

// The current session (see current_language_session).
inline post_session& current_session() { return static_cast<post_session&>(current_language_session()); }
// The current session, or null on a thread without one.
inline post_session* current_session_if_any() { return static_cast<post_session*>(session_detail::current); }

// Makes a session current on the calling thread for the scope's lifetime; the session current
// before comes back after it. A session may be current on one thread at a time.
class session_scope {
 public:
  explicit session_scope(post_session& session) : before_(exchange_current_session(&session)) {}
  ~session_scope() { exchange_current_session(before_); }
  session_scope(const session_scope&) = delete;
  session_scope& operator=(const session_scope&) = delete;

 private:
  language_session* before_;
};
