#include "platform/kernel/core/method_table.h"

METHOD_ARGS::~METHOD_ARGS() = default;

bool METHOD_TABLE::add(const METHOD_ID& id, MethodFunction function) {
  if (!function) return false;
  m_methods[{id.name(), id.arg_type()}] = function;
  return true;
}

MethodFunction METHOD_TABLE::find(const METHOD_ID& id) const {
  auto it = m_methods.find({id.name(), id.arg_type()});
  return it == m_methods.end() ? nullptr : it->second;
}

bool method_args_match(const METHOD_ID& id, const METHOD_ARGS& args) {
  const char* type = args.id();
  return type && id.arg_type() == type;
}
