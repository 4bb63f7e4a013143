#pragma once
// History callbacks: told about every roll, in the order of get_history_callbacks_list.
//
// A change of state (api_change_state) calls Before_Roll_States, then for each state it rolls, in
// roll order, Before_Roll_State, for each board Before_Roll_Bulletin_Board and
// After_Roll_Bulletin_Board, then After_Roll_State, and at the end After_Roll_States. Rolling
// one state alone (DELTA_STATE::roll) calls the state and board calls only. A board whose bracket
// failed is rolled back with the board calls only, with discard 1. While a roll runs,
// rolled_history_stream answers the stream being rolled (none for a failed board) and
// roll_destination the state a change of state goes to.

#include "platform/kernel/core/callback_list.h"

class BULLETIN_BOARD;
class DELTA_STATE;
class HISTORY_STREAM;

class history_callbacks {
 public:
  virtual ~history_callbacks();
  virtual void Before_Roll_States();
  virtual void Before_Roll_State(DELTA_STATE* state);
  virtual void Before_Roll_Bulletin_Board(BULLETIN_BOARD* board, int discard);
  virtual void After_Roll_Bulletin_Board(BULLETIN_BOARD* board, int discard);
  virtual void After_Roll_State(DELTA_STATE* state);
  virtual void After_Roll_States();
};

using history_callbacks_list = toolkit_callback_list<history_callbacks>;
history_callbacks_list& get_history_callbacks_list();

// The stream being rolled, or null (also while a failed board is rolled back).
HISTORY_STREAM* rolled_history_stream();
// The state a change of state is going to, or null.
DELTA_STATE* roll_destination();
