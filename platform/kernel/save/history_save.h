#pragma once
// Saving and restoring history streams (docs/kernel-save-format.md).
//
// With history, a stream is written with its live entities, the lost entities and backups its
// bulletins hold, each once, then its delta states in list_delta_states order with their links as
// state indices, its active state, and each board's bulletins as pairs of entity indices. Ids are
// saved with the entities; a restored stream keeps them, and the process's id counter moves above
// the largest one restored. User data of streams and states is not saved. Without history only
// the live entities are written, as an entity list (entity_save.h). Either way a pointer from an
// entity of one stream to an entity of another, and a bulletin about an entity of another stream,
// are written as none.

#include "platform/kernel/core/entity_list.h"
#include "platform/kernel/core/outcome.h"
#include "platform/kernel/file_interface.h"
#include "platform/kernel/history/history_lists.h"

// The first value of a saved history.
constexpr char kKernelHistoryMagic[] = "VXKERNEL-HISTORY";

// Writes the listed entities (the live entities a caller must have back) and the streams, at the
// current position of the file.
outcome api_save_history(FileInterface* file, const ENTITY_LIST& entities, const HISTORY_STREAM_LIST& streams,
                         logical with_history = true);
// Reads what api_save_history wrote: the restored streams are new streams added to streams (none
// from a file saved without history, whose entities join the default stream as a restored entity
// list does), and the listed entities are added to entities. A damaged stream fails the restore
// with the kernel's error before anything is linked; nothing restored is left.
outcome api_restore_history(FileInterface* file, ENTITY_LIST& entities, HISTORY_STREAM_LIST& streams);
