#include "post/engine/run/toolpath_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "post/engine/geometry/frames.h"
#include "post/engine/language/errors.h"
#include "post/engine/language/variables.h"
#include "post/engine/language/vocabulary.h"
#include "post/engine/run/post_session.h"
#include "post/engine/run/toolpath_file.h"

namespace {


// Internal error of a run list that cannot hold the expansion.
constexpr int32_t run_list_overflow = 33;
// More entries than this cannot be a toolpath anyone runs; it is reported as an overflow.
constexpr int64_t max_run_entries = 1 << 24;
constexpr int32_t count_limit = 1000000000;

constexpr int32_t TR_USE_LOOPS = 2;
constexpr int32_t TR_ARRAY_PRIME_X = 1;
constexpr int32_t TR_ARRAY_PRIME_Y = 2;

template <class T>
T* new_node() {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  return static_cast<T*>(pool_alloc(&tp_index().pool, sizeof(T), 16));
}

int32_t clamp_count(int64_t value) { return value > count_limit ? count_limit : static_cast<int32_t>(value); }

procedure_node* last_procedure() { return tp_index().last_toolpath ? tp_index().last_toolpath->last_procedure : nullptr; }

int32_t fail_data() { return report_error(MSG_TOOLPATH_DATA); }

// Walks the run list expansion of transformed procedures.
class run_list_builder {
 public:
  explicit run_list_builder(std::vector<run_entry>& entries) : entries_(entries) {}

  // The index of a new entry, or -1 when the list is full (the last entry stays for the end).
  int64_t add(int32_t kind, procedure_node* procedure, toolpath_node* toolpath, int64_t parent, int32_t x,
              int32_t y) {
    if (count_ + 1 >= static_cast<int64_t>(entries_.size())) return -1;
    run_entry& entry = entries_[static_cast<size_t>(count_)];
    entry.kind = kind;
    entry.procedure = procedure;
    entry.toolpath = toolpath;
    entry.parent = parent >= 0 ? &entries_[static_cast<size_t>(parent)] : nullptr;
    entry.copy_x = x;
    entry.copy_y = y;
    return count_++;
  }

  // A procedure entry and, for a transformed one, its copies.
  bool add_procedure(procedure_node* procedure, toolpath_node* toolpath, int64_t parent, int32_t x, int32_t y) {
    int64_t entry = add(procedure->transformed ? RUN_TRANSFORMED : RUN_PROCEDURE, procedure, toolpath, parent, x, y);
    if (entry < 0) return false;
    if (!procedure->transformed) return true;
    // A procedure that repeats itself, directly or through others, would never end.
    for (procedure_node* open : chain_)
      if (open == procedure) return false;
    chain_.push_back(procedure);
    bool expanded = expand(entry, procedure, toolpath);
    chain_.pop_back();
    return expanded;
  }

  int64_t count() const { return count_; }

 private:
  bool expand(int64_t entry, procedure_node* procedure, toolpath_node* toolpath) {
    record_ref trans = procedure->transformation;
    int32_t type = get_record_field(trans, SV_TRANS_TYPE, BLOCK_PROC_TRANS);
    int32_t x_count = get_record_field(trans, SV_X_CNT, BLOCK_PROC_TRANS);
    int32_t y_count = get_record_field(trans, SV_Y_CNT, BLOCK_PROC_TRANS);
    run_entry& head = entries_[static_cast<size_t>(entry)];
    head.array = procedure->array;
    head.x_count = x_count;
    head.y_count = y_count;
    if (!procedure->array || get_int(SV_TRANSF_MODE) == TR_USE_LOOPS) return pass(entry, procedure, toolpath, 0, 0);
    if (type == TR_ARRAY_PRIME_X) {
      for (int32_t y = 0; y < y_count; ++y)
        for (int32_t x = 0; x < x_count; ++x)
          if (!pass(entry, procedure, toolpath, x, y)) return false;
    } else if (type == TR_ARRAY_PRIME_Y) {
      for (int32_t x = 0; x < x_count; ++x)
        for (int32_t y = 0; y < y_count; ++y)
          if (!pass(entry, procedure, toolpath, x, y)) return false;
    }
    return true;
  }

  bool pass(int64_t entry, procedure_node* procedure, toolpath_node* toolpath, int32_t x, int32_t y) {
    for (reference_node* reference = procedure->first_reference; reference; reference = reference->next)
      if (!add_procedure(reference->procedure, toolpath, entry, x, y)) return false;
    return true;
  }

  std::vector<run_entry>& entries_;
  int64_t count_ = 0;
  std::vector<procedure_node*> chain_;
};

const tool_change_node* first_change(const procedure_node* procedure) { return procedure->first_tool_change; }

record_ref first_change_record(const procedure_node* procedure) {
  return procedure->first_tool_change ? procedure->first_tool_change->record : nullptr;
}

void annotate_run_list(std::vector<run_entry>& entries) {
  std::vector<run_entry*> procedures;
  for (run_entry& entry : entries) {
    if (entry.kind == RUN_END) break;
    if (entry.kind == RUN_PROCEDURE) procedures.push_back(&entry);
  }
  const tool_change_node* previous_list = nullptr;
  record_ref previous_origin = nullptr;
  for (size_t k = 0; k < procedures.size(); ++k) {
    run_entry& entry = *procedures[k];
    procedure_node* procedure = entry.procedure;
    entry.tool_changes_here = first_change(procedure) != previous_list;
    entry.origin_changes_here = procedure->origin != previous_origin || entry.parent != nullptr;
    entry.previous_was_copy = k > 0 && procedures[k - 1]->parent != nullptr;
    procedure_node* following = procedures[k + 1 < procedures.size() ? k + 1 : 0]->procedure;
    procedure->next_tool = following->first_tool_change;
    previous_list = first_change(procedure);
    previous_origin = procedure->origin;
  }
  // Runs of procedures with the same TOOL CHANGE record learn the tool of the run that follows.
  size_t begin = 0;
  while (begin < procedures.size()) {
    size_t end = begin + 1;
    record_ref tool = first_change_record(procedures[begin]->procedure);
    while (end < procedures.size() && first_change_record(procedures[end]->procedure) == tool) ++end;
    tool_change_node* next_group = end < procedures.size() ? procedures[end]->procedure->first_tool_change : nullptr;
    for (size_t k = begin; k < end; ++k) procedures[k]->next_group_tool = next_group;
    begin = end;
  }
}

tool_node* find_tool(int32_t number) {
  for (tool_node* tool = tp_index().first_tool; tool; tool = tool->next)
    if (tool->tool_number == number) return tool;
  return nullptr;
}

void copy_name(char* target, const char* name) { std::snprintf(target, ucs_name_size, "%s", name ? name : ""); }

}  // namespace

toolpath_index& tp_index() { return current_session().toolpath; }

int32_t add_toolpath_node(record_ref begin) {
  auto* node = new_node<toolpath_node>();
  if (!node) return 0;
  node->begin = begin;
  if (tp_index().last_toolpath)
    tp_index().last_toolpath->next = node;
  else
    tp_index().first_toolpath = node;
  tp_index().last_toolpath = node;
  ++tp_index().toolpath_count;
  return 1;
}

int32_t add_procedure_node(record_ref begin) {
  toolpath_node* toolpath = tp_index().last_toolpath;
  if (!toolpath) return fail_data();
  auto* node = new_node<procedure_node>();
  if (!node) return 0;
  node->begin = begin;
  node->leading = begin;
  node->start = begin;
  node->axis_change = tp_index().pending_axis_change;
  tp_index().pending_axis_change = nullptr;
  node->axis_count = get_record_field(begin, SV_AXIS_NUM, BLOCK_BEGINNING_OF_PROC);
  node->proc_uid = get_record_field(begin, SV_PROC_UID, BLOCK_BEGINNING_OF_PROC);
  node->prc_refid = get_record_field(begin, SV_PRC_REFID, BLOCK_BEGINNING_OF_PROC);
  node->prc_inactv = get_record_field(begin, SV_PRC_INACTV, BLOCK_BEGINNING_OF_PROC);
  node->copies = 1;
  node->reference_count = 1;
  if (toolpath->last_procedure)
    toolpath->last_procedure->next = node;
  else
    toolpath->first_procedure = node;
  toolpath->last_procedure = node;
  ++tp_index().procedure_count;
  return 1;
}

int32_t add_tool_change(record_ref record, int32_t motion_before) {
  procedure_node* procedure = last_procedure();
  if (!procedure) return fail_data();
  auto* node = new_node<tool_change_node>();
  if (!node) return 0;
  node->record = record;
  if (procedure->last_tool_change) {
    procedure->last_tool_change->next = node;
  } else {
    procedure->first_tool_change = node;
    procedure->tool_change_after_motion = motion_before ? 1 : 0;
  }
  procedure->last_tool_change = node;
  return 1;
}

int32_t add_transformation(record_ref record) {
  procedure_node* procedure = last_procedure();
  if (!procedure) return fail_data();
  tp_index().has_transformations = 1;
  procedure->transformed = 1;
  procedure->transformation = record;
  int32_t type = get_record_field(record, SV_TRANS_TYPE, BLOCK_PROC_TRANS);
  if (type == 0) {
    tp_index().transformed_copies = clamp_count(int64_t{tp_index().transformed_copies} + 1);
  } else if (type == TR_ARRAY_PRIME_X || type == TR_ARRAY_PRIME_Y) {
    int64_t copies = int64_t{get_record_field(record, SV_X_CNT, BLOCK_PROC_TRANS)} *
                     get_record_field(record, SV_Y_CNT, BLOCK_PROC_TRANS);
    procedure->array = 1;
    procedure->copies = clamp_count(copies);
    tp_index().transformed_copies = clamp_count(int64_t{tp_index().transformed_copies} + procedure->copies);
  } else {
    report_error(MSG_TOOLPATH_DATA);  // loading goes on
  }
  return 1;
}

int32_t add_reference(record_ref record) {
  procedure_node* procedure = last_procedure();
  if (!procedure || !procedure->transformed) return fail_data();
  procedure_node* referenced = find_procedure(get_record_field(record, SV_ORIGIN_PRC, BLOCK_PROC_REF));
  if (!referenced) return fail_data();
  auto* node = new_node<reference_node>();
  if (!node) return 0;
  node->procedure = referenced;
  int64_t entries = int64_t{referenced->reference_count} * (referenced->array ? referenced->copies : 1) +
                    (referenced->transformed ? 1 : 0);
  if (procedure->last_reference) {
    procedure->last_reference->next = node;
    procedure->reference_count = clamp_count(procedure->reference_count + entries);
  } else {
    procedure->first_reference = node;
    procedure->reference_count = clamp_count(entries);
  }
  procedure->last_reference = node;
  referenced->referenced = 1;
  return 1;
}

int32_t add_subroutine_node(record_ref begin) {
  auto* node = new_node<subroutine_node>();
  if (!node) return 0;
  node->identity = tp_index().next_subroutine_identity++;
  node->begin = begin;
  node->body_not_written = 1;
  node->called_again = 1;
  if (tp_index().last_subroutine)
    tp_index().last_subroutine->next = node;
  else
    tp_index().first_subroutine = node;
  tp_index().last_subroutine = node;
  return 1;
}

procedure_node* find_procedure(int32_t prc_refid) {
  for (toolpath_node* toolpath = tp_index().first_toolpath; toolpath; toolpath = toolpath->next)
    for (procedure_node* procedure = toolpath->first_procedure; procedure; procedure = procedure->next)
      if (procedure->prc_refid == prc_refid) return procedure;
  return nullptr;
}

int32_t split_procedures() {
  for (toolpath_node* toolpath = tp_index().first_toolpath; toolpath; toolpath = toolpath->next) {
    for (procedure_node* procedure = toolpath->first_procedure; procedure; procedure = procedure->next) {
      tool_change_node* first = procedure->first_tool_change;
      if (!first || (!first->next && !procedure->tool_change_after_motion)) continue;
      // After a motion every tool change starts a part; otherwise the procedure keeps its first.
      tool_change_node* splitting = first;
      if (procedure->tool_change_after_motion) {
        procedure->first_tool_change = procedure->last_tool_change = nullptr;
      } else {
        splitting = first->next;
        first->next = nullptr;
        procedure->last_tool_change = first;
      }
      procedure_node* previous = procedure;
      record_ref end = procedure->end;
      int32_t part_number = 2;
      while (splitting) {
        tool_change_node* following = splitting->next;
        splitting->next = nullptr;
        auto* part = new_node<procedure_node>();
        if (!part) return 0;
        part->begin = procedure->begin;
        part->end = end;
        part->origin = procedure->origin;
        part->part_number = part_number++;
        part->first_tool_change = part->last_tool_change = splitting;
        part->axis_count = procedure->axis_count;
        part->proc_uid = procedure->proc_uid;
        part->prc_refid = procedure->prc_refid;
        part->prc_inactv = procedure->prc_inactv;
        part->copies = 1;
        part->reference_count = 1;
        // The part starts at the FEED, SPIN and COOLANT records just before its tool change.
        record_ref start = splitting->record;
        for (record_ref before = previous_record(start); before; before = previous_record(before)) {
          int32_t code = record_code(before);
          if (code != BLOCK_COOLANT && code != BLOCK_FEED && code != BLOCK_SPIN) break;
          start = before;
        }
        part->start = part->leading = start;
        previous->end = start;
        part->next = previous->next;
        previous->next = part;
        if (toolpath->last_procedure == previous) toolpath->last_procedure = part;
        previous = part;
        splitting = following;
      }
      procedure = previous;
    }
  }
  return 1;
}

void resolve_procedure_records() {
  record_ref last_origin = nullptr, last_feed = nullptr, last_coolant = nullptr, last_spin = nullptr;
  procedure_node* previous = nullptr;
  for (toolpath_node* toolpath = tp_index().first_toolpath; toolpath; toolpath = toolpath->next) {
    for (procedure_node* procedure = toolpath->first_procedure; procedure; procedure = procedure->next) {
      record_ref origin = nullptr, feed = nullptr, coolant = nullptr, spin = nullptr;
      record_ref record = procedure->leading ? procedure->leading : procedure->begin;
      // A part without motions ends where the next part starts.
      for (; record && record != procedure->end; record = next_record(record)) {
        int32_t code = record_code(record);
        if (code == BLOCK_COOLANT)
          coolant = record;
        else if (code == BLOCK_FEED)
          feed = record;
        else if (code == BLOCK_ORIGIN_CHANGE)
          origin = record;
        else if (code == BLOCK_SPIN)
          spin = record;
        else if (code != BLOCK_BEGINNING_OF_PROC && code != BLOCK_TOOL_CHANGE && code != BLOCK_PROC_TRANS &&
                 code != BLOCK_PROC_REF)
          break;
      }
      procedure->start = record;
      procedure->origin = origin ? origin : last_origin;
      procedure->coolant = coolant ? coolant : last_coolant;
      bool whole = procedure->part_number == 0;
      procedure->feed = feed ? feed : whole ? last_feed : nullptr;
      procedure->spin = spin ? spin : whole ? last_spin : nullptr;
      if (!procedure->first_tool_change && previous) {
        procedure->first_tool_change = previous->first_tool_change;
        procedure->last_tool_change = previous->last_tool_change;
      }
      if (origin) last_origin = origin;
      if (feed) last_feed = feed;
      if (coolant) last_coolant = coolant;
      if (spin) last_spin = spin;
      previous = procedure;
    }
  }
}

int32_t build_run_list() {
  int64_t size = 1;
  for (toolpath_node* toolpath = tp_index().first_toolpath; toolpath; toolpath = toolpath->next) {
    size += 2;
    for (procedure_node* procedure = toolpath->first_procedure; procedure; procedure = procedure->next) {
      size += 1;
      if (procedure->transformed)
        size += procedure->array ? int64_t{procedure->copies} * procedure->reference_count : procedure->reference_count;
      if (size > max_run_entries) break;
    }
  }
  size += 1000;
  tp_index().run_list.clear();
  if (size > max_run_entries) return report_error_int(run_list_overflow);
  try {
    tp_index().run_list.assign(static_cast<size_t>(size), run_entry{});
  } catch (const std::bad_alloc&) {
    return report_error(MSG_NO_MEMORY);
  }

  run_list_builder builder(tp_index().run_list);
  for (toolpath_node* toolpath = tp_index().first_toolpath; toolpath; toolpath = toolpath->next) {
    bool filled = builder.add(RUN_TOOLPATH_START, nullptr, toolpath, -1, 0, 0) >= 0;
    for (procedure_node* procedure = toolpath->first_procedure; filled && procedure; procedure = procedure->next)
      if (procedure->prc_inactv == 0) filled = builder.add_procedure(procedure, toolpath, -1, 0, 0);
    if (!filled || builder.add(RUN_TOOLPATH_END, nullptr, toolpath, -1, 0, 0) < 0) {
      tp_index().run_list.clear();
      return report_error_int(run_list_overflow);
    }
  }
  tp_index().run_list.resize(static_cast<size_t>(builder.count()) + 1);  // the closing entry of kind 0
  annotate_run_list(tp_index().run_list);
  return 1;
}

void reset_index_for_run() {
  for (tool_node* tool = tp_index().first_tool; tool; tool = tool->next) {
    tool->first_use_flag = 1;
    tool->feed_time = 0;
    tool->procedure_count = 0;
    tool->labels[0] = '\0';
  }
  for (subroutine_node* sub = tp_index().first_subroutine; sub; sub = sub->next) {
    sub->output_number = 0;
    sub->body_not_written = 1;
    sub->called_again = 1;
    std::memset(sub->end_position, 0, sizeof sub->end_position);
    std::memset(sub->displacement, 0, sizeof sub->displacement);
    sub->feed_time = sub->air_time = sub->end_feed = 0;
    sub->end_motion_code[0] = '\0';
    sub->end_motion_kind = SUB_MOTION_OTHER;
  }
  for (toolpath_node* toolpath = tp_index().first_toolpath; toolpath; toolpath = toolpath->next)
    for (procedure_node* procedure = toolpath->first_procedure; procedure; procedure = procedure->next)
      procedure->run_link = nullptr;
  tp_index().running_feed_time = 0;
}

void free_toolpath_index() {
  std::free(tp_index().buffer);
  std::free(tp_index().rotary_records);
  std::free(tp_index().plan_buffers[0]);
  std::free(tp_index().plan_buffers[1]);
  pool_free(&tp_index().pool);
  tp_index() = toolpath_index{};
}

void clear_toolpath_index() { tp_index() = toolpath_index{}; }

int32_t use_tool(record_ref tool_change) {
  int32_t number = -1;
  const char* field = find_record_field(tool_change, SV_TOOL_NUM, BLOCK_TOOL_CHANGE);
  if (field) {
    while (*field == ' ' || *field == '\t' || *field == '\r' || *field == '\n') ++field;
    char* end = nullptr;
    double value = std::strtod(field, &end);
    if (end != field && *field != ',') {
      // The offset comes from the post: a tool number it takes out of range is a record error.
      double rounded = std::floor(value + get_number(SV_TOOL_NUM_OFFSET, 0) + 0.5);
      if (!(std::fabs(rounded) <= max_record_number)) return report_error(MSG_TOOLPATH_DATA);
      number = static_cast<int32_t>(rounded);
    }
  }
  tool_node* tool = find_tool(number);
  if (!tool) {
    tool = new_node<tool_node>();
    if (!tool) return 0;
    tool->tool_number = number;
    tool->first_use = tool_change;
    tool->ordinal = tp_index().last_tool ? tp_index().last_tool->ordinal + 1 : 1;
    tool->first_use_flag = 1;
    if (tp_index().last_tool)
      tp_index().last_tool->next = tool;
    else
      tp_index().first_tool = tool;
    tp_index().last_tool = tool;
  }
  set_number(SV_TOOL_FIRST_USE, 0, tool->first_use_flag);
  set_number(SV_TOOL_CNT, 0, tool->ordinal);
  tool->first_use_flag = 0;
  return 1;
}

void add_tool_usage(double feed_time, const char* label) {
  tool_node* tool = find_tool(get_int(SV_TOOL_NUM));
  if (!tool) return;
  ++tool->procedure_count;
  tool->feed_time += feed_time;
  if (!label) return;
  std::string labels = std::string(tool->labels) + label + ", ";
  if (labels.size() > 253) labels = labels.substr(0, 253) + "...";
  std::snprintf(tool->labels, sizeof tool->labels, "%s", labels.c_str());
}

double tool_feed_time() {
  tool_node* tool = find_tool(get_int(SV_TOOL_NUM));
  return (tool ? tool->feed_time : 0) + tp_index().running_feed_time;
}

int32_t register_ucs(const double frame[12], int32_t id, char* name) {
  for (ucs_node* ucs = tp_index().ucs_list; ucs; ucs = ucs->next) {
    if (!same_frame(ucs->frame, frame)) continue;
    if (id == -1) {
      if (name) copy_name(name, ucs->name);
      return ucs->number;
    }
    if (ucs->id == id && std::strcmp(ucs->name, name ? name : "") == 0) return ucs->number;
  }
  auto* ucs = new_node<ucs_node>();
  if (!ucs) return 0;
  ucs->id = id;
  ucs->number = tp_index().ucs_list ? tp_index().ucs_list->number + 1 : 1;
  std::memcpy(ucs->frame, frame, sizeof ucs->frame);
  if (id == -1) {
    std::snprintf(ucs->name, sizeof ucs->name, "U_%02d", ucs->number);
    if (name) copy_name(name, ucs->name);
  } else {
    copy_name(ucs->name, name);
  }
  ucs->next = tp_index().ucs_list;
  tp_index().ucs_list = ucs;
  return ucs->number;
}

int32_t record_code(record_ref record) {
  if (!record || record[0] != '/') return -1;
  const char* p = record + 1;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return -1;
  int32_t code = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (code < 100000) code = code * 10 + (*p - '0');
  return code;
}

record_ref next_record(record_ref record) {
  if (!record || !tp_index().buffer) return nullptr;
  const char* next = record + std::strlen(record) + 1;
  return next < tp_index().buffer + tp_index().used ? next : nullptr;
}

record_ref previous_record(record_ref record) {
  if (!record || !tp_index().buffer || record <= tp_index().buffer) return nullptr;
  const char* p = record - 1;  // the end of the record before
  while (p > tp_index().buffer && p[-1] != '\0') --p;
  return p;
}
