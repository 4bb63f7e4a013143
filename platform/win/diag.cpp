#include "platform/win/diag.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/win/text.h"

namespace {
std::mutex g_sinkMutex;
win::DiagnosticSink g_sink;
}  // namespace

namespace win {

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  std::swap(g_sink, sink);
  return sink;
}

void Diagnostic(std::u16string_view text) {
  DiagnosticSink sink;
  {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    sink = g_sink;
  }
  if (sink) {
    sink(text);
    return;
  }
  std::string line = "[platform] " + ToUtf8(text) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace win
