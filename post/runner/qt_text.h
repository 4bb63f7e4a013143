#pragma once
// Texts of kvores for the Qt windows.

#include <QString>
#include <string>

#include "platform/win/resources.h"
#include "post/runner/runner_ui.h"

namespace kvo2 {

inline QString ToQ(const std::u16string& text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
inline std::u16string FromQ(const QString& text) { return text.toStdU16String(); }
inline QString Text(UINT id) { return ToQ(LoadText(id)); }
// The short name of a command: the part of its prompt after the line break.
inline QString CommandName(UINT id) {
  QString prompt = Text(id);
  qsizetype cut = prompt.indexOf(u'\n');
  return cut < 0 ? prompt : prompt.mid(cut + 1);
}
inline QString CommandPrompt(UINT id) { return Text(id).section(u'\n', 0, 0); }
// A control's text in a dialog template of kvores.
inline QString ControlText(UINT dialog, int32_t control) {
  if (const win::DialogTemplate* found = win::FindDialogTemplate(ResourceModule(), dialog)) {
    for (const win::DialogControl& c : found->controls)
      if (c.id == control) return ToQ(c.text);
  }
  return {};
}
inline QString DialogCaption(UINT dialog) {
  const win::DialogTemplate* found = win::FindDialogTemplate(ResourceModule(), dialog);
  return found ? ToQ(found->caption) : QString();
}

}  // namespace kvo2
