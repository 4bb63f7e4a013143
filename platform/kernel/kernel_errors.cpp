#include "platform/kernel/kernel_errors.h"

#include "platform/kernel/core/outcome.h"

namespace {
// Only the messages the kernel raises have texts.
const char* const kBaseTexts[] = {
    "kernel error", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,        nullptr, nullptr, nullptr, nullptr, "kernel operation interrupted",
};

const char* const kApiTexts[] = {
    "API failed",  // 0
};

const char* const kSavresTexts[] = {
    "save and restore error",                                // 0
    "save file not open",                                    // 1
    "unexpected end of save file",                           // 2
    "save file data of the wrong type",                      // 3
    "save file write failed",                                // 4
    "save file names an entity type the kernel does not know", // 5
    "save file of a newer kernel format",                    // 6
};

template <size_t N>
constexpr int Count(const char* const (&)[N]) {
  return static_cast<int>(N);
}

const message_module* const kModules[] = {&spabase_errorbase_errmod, &spaacis_api_errmod, &spasavres_errmod};
}  // namespace

const message_module spabase_errorbase_errmod("spabase_errorbase", 0x5000, kBaseTexts, Count(kBaseTexts));
const message_module spaacis_api_errmod("spaacis_api", 0x5100, kApiTexts, Count(kApiTexts));
const message_module spasavres_errmod("spasavres", 0x5200, kSavresTexts, Count(kSavresTexts));

const char* message_module::message_text(err_mess_type code) const {
  const int index = code - m_base;
  if (index < 0 || index >= m_count) return nullptr;
  return m_texts[index];
}

const char* find_err_mess(err_mess_type code) {
  for (const message_module* module : kModules)
    if (const char* text = module->message_text(code)) return text;
  return "unknown error";
}

kernel_error::kernel_error(err_mess_type code, std::shared_ptr<error_info_base> info)
    : m_code(code), m_info(std::move(info)), m_text(find_err_mess(code)) {
  if (m_info && !m_info->detail().empty()) m_text += ": " + m_info->detail();
}

const char* kernel_error::what() const noexcept { return m_text.c_str(); }

void sys_error(err_mess_type code) { throw kernel_error(code); }

void sys_error(err_mess_type code, std::shared_ptr<error_info_base> info) {
  set_error_info(info);
  throw kernel_error(code, std::move(info));
}

void sys_error(err_mess_type code, const std::string& detail) {
  sys_error(code, std::make_shared<error_info_base>(detail));
}
