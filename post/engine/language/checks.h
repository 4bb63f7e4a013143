#pragma once
// What happens between parsing a post and running it: the built-in connection scenarios are added
// and the post's own scenarios checked against its blocks; the variables are reset, the identical
// groups linked, the system variables given their defaults and the init files run.

#include <cstdint>

struct post_context;

// Adds "short", "long", "tool-change" and "through-safe", in this order, unless the post has a
// scenario of that name already.
void add_builtin_scenarios(post_context* context);
// Every SET_UCS, MACHINE_CONTROL and MOVE_SAFE action of the post's own scenarios must find its
// block: 1, or 0 with the error recorded.
int32_t check_scenarios(post_context* context);
// Resets every variable and sets the defaults; without compile mode also the run defaults taken
// from the definition parameters. Then runs the init files.
void init_post_variables(post_context* context, bool compile);
// Executes the assignments of every init file in file and statement order; a failing one reports
// message 1191 with the file's name and the others still run.
void run_init_files(post_context* context);
