#pragma once
// kvostudio's message boxes. On a screen they are real boxes. Where nobody can answer one (Qt's
// offscreen or minimal platform, or no display at all) the box is written to standard error, its
// caption and its text one line each, and its default button is taken at once: an unattended run
// never waits for a click.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/win/types.h"
#include "post/runner/runner_ui.h"

namespace kvo2 {

// Whether the Qt platform of this name shows windows that someone can click.
bool PlatformHasScreen(std::string_view platformName);

// Before the application object is made: with no display at all (no QT_QPA_PLATFORM, DISPLAY or
// WAYLAND_DISPLAY), an automatic run ("-auto" among the arguments) takes the offscreen platform
// instead of failing to start.
void ChooseHeadlessPlatform(int argc, char** argv);

// Writes the box to out, its caption and its text one line each (line breaks inside become
// blanks), and returns the box's default button.
int AnswerUnattended(const std::u16string& caption, const std::u16string& text, UINT type, std::FILE* out);

// The handler the program installs: a real box when the running platform has a screen, else
// AnswerUnattended on standard error.
MessageBoxHandler ScreenMessageBoxHandler();

}  // namespace kvo2
