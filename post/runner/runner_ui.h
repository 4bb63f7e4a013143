#pragma once
// What the runner's logic needs of the screen, without a window: its resource library (kvores) and
// message boxes. The window layer installs its own message box; without one the platform's scripted
// message box answers.

#include <functional>
#include <string>

#include "platform/win/process.h"
#include "platform/win/types.h"

namespace kvo2 {

// The resource library that holds every text of the program (null: none loaded).
void SetResourceModule(HMODULE module);
HMODULE ResourceModule();
// A string of kvores; empty when it has none.
std::u16string LoadText(UINT id);

using MessageBoxHandler = std::function<int(const std::u16string& text, UINT type)>;
// Shows a message box and returns the button pressed.
int ShowMessageBox(const std::u16string& text, UINT type);
// An empty handler restores the platform's message box.
void SetMessageBoxHandler(MessageBoxHandler handler);

// The text that says a program could not be started for a file (string 243): the program tried
// and the error.
std::u16string StartFailureText(const win::LaunchResult& result, const std::u16string& file);
// The text that says a file could not be handed to its program (string 244) with the shell's code.
std::u16string OpenFailureText(const std::u16string& file, intptr_t shellCode);

// Whether dialogs are shown on screen (the program) or answered by the platform's scripted dialogs
// (tests); the window layer sets it.
void SetInteractive(bool interactive);
bool IsInteractive();

}  // namespace kvo2
