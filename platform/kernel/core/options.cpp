#include "platform/kernel/core/options.h"

#include <map>

namespace {
struct Options {
  std::map<std::string, option_header> byName;
  AcisVersion version = kKernelVersion;

  Options() {
    for (const auto& [name, value] :
         {std::pair<const char*, int>{"logging", 1}, {"annotation", 0}, {"distribition_history", 0}})
      byName.emplace(name, option_header(name, value));
  }
};

Options& State() {
  static Options options;
  return options;
}
}  // namespace

option_header* find_option(const char* name) {
  if (!name) return nullptr;
  auto it = State().byName.find(name);
  return it == State().byName.end() ? nullptr : &it->second;
}

outcome api_set_int_option(const char* name, int value) {
  return api_frame([&] {
    option_header* option = find_option(name);
    if (!option) sys_error(spaacis_api_errmod.message_code(0), std::string("no option \"") + (name ? name : "") + "\"");
    option->set(value);
  });
}

AcisVersion GET_ALGORITHMIC_VERSION() { return State().version; }

acis_version_span::acis_version_span(const AcisVersion& version) : m_previous(State().version) {
  State().version = version;
}

acis_version_span::~acis_version_span() { State().version = m_previous; }

std::unique_ptr<acis_version_span> SetGlobalAcisVersion(const AcisVersion& version) {
  return std::make_unique<acis_version_span>(version);
}
