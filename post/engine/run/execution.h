#pragma once
// The interpreter of the post language: it runs the block a post defines for a toolpath event, and
// statement lists statement by statement (assignments, conditions, loops, procedure calls, output,
// string splitting, system calls, sequence levels and the machine statements). It also applies the
// declarations that bind system variables before a run.

#include <cstdint>

#include "post/engine/fiveaxis/machine_operations.h"
#include "post/engine/fiveaxis/rotary_moves.h"

struct post_context;
struct post_statement;

// Runs the post's block of the block-table row code + qualifier, or its fall-back; a missing block
// is no error. 1 to go on, 0 to stop the run.
int32_t execute_block(post_context* context, int32_t code, int32_t qualifier);
// The post's blocks as the 5-axis layer runs them.
block_runner post_blocks(post_context* context);
// Runs the SET UCS or MACHINE CONTROL block whose qualifier matches (without case); without one
// run-time error 1126.
int32_t execute_named_block(post_context* context, const char* name, const char* qualifier);
// Each statement in order; 0 as soon as one fails or a run-time error is flagged. A reported line
// of 0 shows each statement's own number in messages.
int32_t execute_statements(post_statement* list, post_context* context, int32_t line);
int32_t execute_statement(post_context* context, post_statement* statement, int32_t line);
// Gives the system variables the FORMAT and MODAL of the declarations (before every run).
void apply_declarations(post_context* context);
// Missing-block warnings given since the last STARTUP (a session holds them).
struct missing_warnings {
  bool linear = false;
  bool circular = false;
  bool cycle = false;
  bool cycle_special = false;
};


// SYSTEM_CALL runs its command only where the user allows it: the DWORD value AllowSystemCalls
// (not 0: allowed) under HKEY_CURRENT_USER\SOFTWARE\Vorlanex\Vorlanex V\9.0\KVO2, or a host's
// option through set_system_calls_allowed. A host that installs the system-call hook decides
// itself. The command is split into an argument vector and started without a shell; it must end
// within the time limit.
constexpr const char16_t* system_call_key = u"SOFTWARE\\Vorlanex\\Vorlanex V\\9.0\\KVO2";
constexpr const char16_t* system_call_value = u"AllowSystemCalls";
constexpr uint32_t default_system_call_time_limit_ms = 60000;
// What a session keeps of it.
struct system_call_settings {
  int32_t allowed = -1;
  uint32_t time_limit_ms = default_system_call_time_limit_ms;
};
// 1 allows, 0 refuses, -1 (the start) reads the registry value at each call.
void set_system_calls_allowed(int32_t allowed);
bool system_calls_allowed();
void set_system_call_time_limit(uint32_t milliseconds);
