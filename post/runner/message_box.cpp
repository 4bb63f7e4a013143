#include "post/runner/message_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>

#include "platform/win/dialogs.h"
#include "platform/win/text.h"
#include "post/runner/qt_text.h"

namespace kvo2 {
namespace {

bool EnvironmentEmpty(const char* name) {
  const char* value = std::getenv(name);
  return !value || !*value;
}

// One line: every line break, with the indentation after it, becomes one blank.
std::string OneLine(const std::u16string& text) {
  std::string in = win::ToUtf8(text);
  std::string out;
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\n' && c != '\r') {
      out += c;
      continue;
    }
    while (i + 1 < in.size() && (in[i + 1] == '\n' || in[i + 1] == '\r' || in[i + 1] == ' ' || in[i + 1] == '\t'))
      ++i;
    if (!out.empty() && i + 1 < in.size()) out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::u16string Caption() {
  std::u16string document = LoadText(128);
  return document.substr(0, document.find(u'\n'));
}

int ShowOnScreen(const std::u16string& text, UINT type) {
  QMessageBox box;
  box.setText(ToQ(text));
  box.setWindowTitle(ToQ(Caption()));
  UINT icon = type & MB_ICONMASK;
  box.setIcon(icon == MB_ICONERROR         ? QMessageBox::Critical
              : icon == MB_ICONEXCLAMATION ? QMessageBox::Warning
              : icon == MB_ICONQUESTION    ? QMessageBox::Question
                                           : QMessageBox::Information);
  if ((type & MB_TYPEMASK) == MB_YESNO) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(win::DefaultMessageBoxButton(type) == IDNO ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
  }
  box.exec();
  return IDOK;
}

}  // namespace

bool PlatformHasScreen(std::string_view platformName) {
  return platformName != "offscreen" && platformName != "minimal" && platformName != "minimalegl" &&
         !platformName.empty();
}

void ChooseHeadlessPlatform(int argc, char** argv) {
  if (!EnvironmentEmpty("QT_QPA_PLATFORM") || !EnvironmentEmpty("DISPLAY") || !EnvironmentEmpty("WAYLAND_DISPLAY"))
    return;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-auto") == 0) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      return;
    }
}

int AnswerUnattended(const std::u16string& caption, const std::u16string& text, UINT type, std::FILE* out) {
  std::string lines = OneLine(caption) + "\n" + OneLine(text) + "\n";
  std::fwrite(lines.data(), 1, lines.size(), out);
  std::fflush(out);
  return win::DefaultMessageBoxButton(type);
}

MessageBoxHandler ScreenMessageBoxHandler() {
  return [](const std::u16string& text, UINT type) {
    if (PlatformHasScreen(QGuiApplication::platformName().toStdString())) return ShowOnScreen(text, type);
    return AnswerUnattended(Caption(), text, type, stderr);
  };
}

}  // namespace kvo2
