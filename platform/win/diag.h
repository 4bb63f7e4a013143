#pragma once
// Where the platform layer reports what it does in place of something Windows would do (a thread
// detached instead of terminated, a message box answered from a script, a damaged file set
// aside). Without a sink the text goes to standard error.

#include <functional>
#include <string_view>

namespace win {
using DiagnosticSink = std::function<void(std::u16string_view)>;
// Returns the previous sink.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);
void Diagnostic(std::u16string_view text);
}  // namespace win
