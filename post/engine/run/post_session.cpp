#include "post/engine/run/post_session.h"

#include "post/engine/language/lexer.h"
#include "post/engine/language/traces.h"
#include "post/engine/run/post_context.h"

post_session::post_session() : arc_fitter(std::make_unique<arc_fitter_state>()) {}

post_session::~post_session() {
  session_scope scope(*this);
  free_post();
  release_reports();
  clear_report_template();
  free_toolpath_index();
  release_output_files();
  release_simulation_files();
  close_trace();
  lexer_close();
}

void post_session::begin_run() {
  five_axis_run = five_axis_run_state{};
  post_run = post_run_state{};
}
