#pragma once
// The kernel's history operations: brackets of changes, noting and rolling delta states, streams,
// and the editing of a stream's states.
//
// Brackets. api_bb_begin opens a bulletin board in the default stream's current state (the
// changes made between brackets go to a board of their own); brackets nest by a counter, and only
// the outermost opens and closes the board. Ending a bracket with a failed outcome rolls back
// what that bracket changed: the outermost rolls the board back and throws it away (its discard
// flag set while the history callbacks hear of it), an inner one rolls back the changes made
// since it began (an entity changed before an inner bracket and again inside it gets a second
// bulletin for this). The API block is the error frame with a bracket around it: its body's
// changes form one step, kept with update_from_bb on success and rolled back on failure. The
// no-op block always rolls back.
//
// Lifetime. A lost entity stays allocated, and readable through the bulletins, while a bulletin
// refers to it; it is freed when the last such bulletin leaves history (trim, prune, compress,
// delete of a state or stream, clearing the default stream). When trim, api_delete_ds or
// clearing would free a lost entity that the history still points to (a backup or another lost
// entity holds a pointer to it), the entity is kept until its stream goes.

#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/core/outcome.h"
#include "platform/kernel/history/history_callbacks.h"
#include "platform/kernel/history/history_stream.h"

// Brackets. linear is accepted for callers that pass it; every board here is linear.
void api_bb_begin(logical linear = true);
// delete_if_empty throws away a board that recorded nothing instead of keeping it in the state.
void api_bb_end(const outcome& result, logical linear = true, logical delete_if_empty = false);
// The board the next change goes to, or null when none is open.
BULLETIN_BOARD* current_bb();
// Called by the API block after a successful body; entities here keep nothing that a board's
// changes would make stale, so it does nothing.
void update_from_bb();
outcome api_block(const std::function<void()>& body);
outcome api_nop_block(const std::function<void()>& body);

// Notes the changes since the last note as a delta state of the default stream, linked after its
// active state (a new branch when that state has newer ones), which becomes active; with a
// stream, the state is then moved to that stream (api_remove_state, api_add_state). An empty
// state is noted too unless delete_if_empty, which gives null. A bracket open meanwhile goes on
// on a new board, and a failure of it rolls back only what it changes from then on.
DELTA_STATE* note_state(HISTORY_STREAM* stream = nullptr, logical delete_if_empty = false);
outcome api_note_state(DELTA_STATE*& state, HISTORY_STREAM* stream = nullptr, logical delete_if_empty = false);
// Rolls the state's stream to it: back from the active state to the common ancestor, then
// forward along the target's branch, which becomes the current branch. Changes not yet noted are
// noted first. The history callbacks hear of every step; a failing callback or roll_notify does
// not stop the roll, and its error is the result once the roll is done.
outcome api_change_state(DELTA_STATE* state);
// The active state of the stream (the default stream for none).
outcome api_get_active_state(DELTA_STATE*& state, HISTORY_STREAM* stream = nullptr);

// Streams. Deleting a stream rolls it back to its root (is_in_delete set meanwhile), then frees
// its states and every entity of it, and takes bulletins of other streams about its entities out
// of them. Clearing the default stream forgets its states and the changes not yet noted; the
// model stays as it is and becomes the new root.
outcome api_get_default_history(HISTORY_STREAM*& stream);
outcome api_create_history(HISTORY_STREAM*& stream);
outcome api_delete_history(HISTORY_STREAM* stream);
outcome api_clear_default_stream();

// Merges b into a, where b is a's newer neighbour (b.next is a): b's boards are appended to a's
// in time order, b's newer states follow a, and b is deleted; the merged state rolls as the two
// did. Refused when the two are not such neighbours, lie in another stream than the one given,
// roll in different directions, or when a has other newer states (unless prune_partners, which
// prunes them first). keep_both is not supported.
outcome api_merge_states(DELTA_STATE* a, DELTA_STATE* b, HISTORY_STREAM* stream = nullptr,
                         logical prune_partners = false, logical keep_both = false);
// The same for two neighbours given in either order; both afterwards name the merged state.
void merge_delta_states(DELTA_STATE*& first, DELTA_STATE*& second);
// Deletes the state and everything newer on its branch, branches included; refused when any of
// them is applied (the active state or an older one of it lies among them) and for the root.
outcome api_prune_history(HISTORY_STREAM* stream, DELTA_STATE* state);
// Forgets the newest state of a branch and keeps the model as it is: its backups and the
// entities it deleted are freed, those it created stay; the active state moves to its older
// neighbour when it was active. Refused for a state with a newer state and for the root.
outcome api_trim_history(DELTA_STATE* state);
// Deletes a state that belongs to no stream (taken out by api_remove_state); its bulletins leave
// history.
outcome api_delete_ds(DELTA_STATE* state);
// Takes a state out of its stream from anywhere but the root: its newer states follow its older
// neighbour, and the active state moves to the older neighbour when it was this state.
outcome api_remove_state(DELTA_STATE* state);
// Links a state that belongs to no stream after the stream's active state (a new branch when that
// state has newer ones) and makes it active; the entities it created move to the stream.
outcome api_add_state(DELTA_STATE* state, HISTORY_STREAM* stream);

// Checks a stream and answers the number of problems found, adding a line for each to problems.
// Level 1: links (a tree of partner rings from the root, the active state on it). Level 2 also
// the boards and bulletins (both sides of a change of one class, backups only as old sides, no
// freed entity). Level 3 also bulletins about entities of another stream and pointers from the
// stream's live entities to entities of another stream.
int check_history_stream(const HISTORY_STREAM* stream, int level, std::vector<std::string>* problems = nullptr);
