#include "post/runner/runner_ui.h"

#include <mutex>

#include "platform/win/dialogs.h"
#include "platform/win/resources.h"
#include "platform/win/text.h"

namespace kvo2 {
namespace {

HMODULE g_resources = nullptr;
std::mutex g_handler_lock;
MessageBoxHandler g_handler;

}  // namespace

void SetResourceModule(HMODULE module) { g_resources = module; }
HMODULE ResourceModule() { return g_resources; }

std::u16string LoadText(UINT id) {
  if (!g_resources) return {};
  return win::LoadResourceString(g_resources, id);
}

int ShowMessageBox(const std::u16string& text, UINT type) {
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_handler_lock);
    handler = g_handler;
  }
  if (handler) return handler(text, type);
  return MessageBoxW(nullptr, text.c_str(), LoadText(128).substr(0, LoadText(128).find(u'\n')).c_str(), type);
}

std::u16string StartFailureText(const win::LaunchResult& result, const std::u16string& file) {
  return win::Format(LoadText(243).c_str(), result.program.c_str(), file.c_str(), static_cast<int>(result.error));
}

std::u16string OpenFailureText(const std::u16string& file, intptr_t shellCode) {
  return win::Format(LoadText(244).c_str(), file.c_str(), static_cast<int>(shellCode));
}

namespace {
bool g_interactive = false;
}  // namespace

void SetInteractive(bool interactive) { g_interactive = interactive; }
bool IsInteractive() { return g_interactive; }

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_handler_lock);
  g_handler = std::move(handler);
}

}  // namespace kvo2
