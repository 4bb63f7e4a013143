#pragma once
// Toolpath record files for the toolpath tests, written field by field from the block table.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "post/engine/language/vocabulary.h"

namespace kvotest {

// One record of a block code: each record field from `values` by variable, empty where none is
// given. A value that begins with a double quote is a text field and ends its line.
inline std::string record(int32_t code, int32_t qualifier, const std::map<int32_t, std::string>& values = {}) {
  std::string text = "/" + std::to_string(code) + "/" + std::to_string(qualifier) + ",";
  const int32_t* fields = block_field_list(code);
  for (int32_t i = 0; fields && fields[i] != FIELD_END; ++i) {
    if (fields[i] >= FIELD_POINT && fields[i] <= FIELD_GROUP_END) continue;
    auto found = values.find(fields[i]);
    std::string value = found == values.end() ? "" : found->second;
    text += value + ",";
    if (!value.empty() && value[0] == '"') text += "\n";
  }
  return text + "\n";
}

// A record with BLOCK_NUM and nothing else.
inline std::string plain(int32_t code, int32_t block_num) {
  return record(code, 0, {{SV_BLOCK_NUM, std::to_string(block_num)}});
}

inline std::string begin_proc(int32_t block_num, int32_t uid, int32_t refid = 0, int32_t inactive = 0) {
  return record(BLOCK_BEGINNING_OF_PROC, 0,
                {{SV_BLOCK_NUM, std::to_string(block_num)},
                 {SV_AXIS_NUM, "3"},
                 {SV_PROC_UID, std::to_string(uid)},
                 {SV_PRC_REFID, std::to_string(refid)},
                 {SV_PRC_INACTV, std::to_string(inactive)}});
}

inline std::string tool_change(int32_t block_num, int32_t tool) {
  return record(BLOCK_TOOL_CHANGE, 0,
                {{SV_BLOCK_NUM, std::to_string(block_num)}, {SV_TOOL_NUM, std::to_string(tool)}, {SV_TOOL_NAME, "\"T"}});
}

inline std::string motion(int32_t block_num, int32_t qualifier = 0) {
  return record(BLOCK_LINEAR_MOTION, qualifier,
                {{SV_BLOCK_NUM, std::to_string(block_num)}, {SV_LIN_MOV, "\"2"}, {SV_X_CURPOS, "1."}});
}

inline std::string proc_trans(int32_t block_num, int32_t type, int32_t x_count, int32_t y_count) {
  return record(BLOCK_PROC_TRANS, 0,
                {{SV_BLOCK_NUM, std::to_string(block_num)},
                 {SV_TRANS_TYPE, std::to_string(type)},
                 {SV_X_CNT, std::to_string(x_count)},
                 {SV_Y_CNT, std::to_string(y_count)}});
}

inline std::string proc_ref(int32_t block_num, int32_t refid) {
  return record(BLOCK_PROC_REF, 0, {{SV_BLOCK_NUM, std::to_string(block_num)}, {SV_ORIGIN_PRC, std::to_string(refid)}});
}

inline std::string toolpath_text(const std::vector<std::string>& records) {
  std::string text = "027 test\n";
  for (const std::string& r : records) text += r;
  return text;
}

}  // namespace kvotest
