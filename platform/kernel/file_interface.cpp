#include "platform/kernel/file_interface.h"

#include <cstring>

#include "platform/kernel/kernel_errors.h"

namespace {
// Save and restore run on one thread at a time, as the kernel's other global state.
FileInterface* gCurrentFile = nullptr;

FileInterface* CurrentFile() {
  if (!gCurrentFile) sys_error(SAVRES_NO_FILE);
  return gCurrentFile;
}
}  // namespace

FileInterface::~FileInterface() = default;

FilePosition FileInterface::end_mark() { return -1; }

FileInterface* get_savres_file_interface() { return gCurrentFile; }

FileInterface* set_savres_file_interface(FileInterface* file) {
  FileInterface* previous = gCurrentFile;
  gCurrentFile = file;
  return previous;
}

void write_string(const char* text) {
  CurrentFile()->write_string(text ? text : "", text ? std::strlen(text) : 0);
}

void write_string(const std::string& text) { CurrentFile()->write_string(text.data(), text.size()); }

std::string read_string(int& length) {
  std::string text = CurrentFile()->read_string();
  length = static_cast<int>(text.size());
  return text;
}

std::string read_string() { return CurrentFile()->read_string(); }
