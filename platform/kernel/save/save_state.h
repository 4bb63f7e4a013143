#pragma once
// State shared by the save and restore code of the kernel: the records being written and the
// list being restored. One save or restore runs at a time, as all kernel work.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/core/entity.h"

class HISTORY_STREAM;
#include "platform/kernel/file_interface.h"

namespace kernel_save {

// One record being written.
struct RecordFrame {
  std::vector<std::pair<std::string, int>> chain;
  bool body_started = false;
  FilePosition length_mark = -1;
  FilePosition body_start = -1;
};

// A list being restored.
struct RestoreState {
  int32_t entity_count = -1;  // pointers must be below it
  FilePosition end = -1;      // the end of the file, when known
  int depth = 0;
  tag_id_type saved_id = -1;
};

// While streams are saved: pointers of the record being written to entities of another stream
// than the record's are written as none, and pointers to entities that the history keeps (lost
// entities) are allowed.
struct StreamSave {
  HISTORY_STREAM* home = nullptr;
};

std::vector<RecordFrame>& record_frames();
RestoreState*& current_restore();
StreamSave*& current_stream_save();

}  // namespace kernel_save
