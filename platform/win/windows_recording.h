#pragma once
// A window for tests: it records every message it receives, with the thread that handled it,
// answers through a function the test sets, and pumps the calling thread's queue on request.

#include <functional>
#include <memory>
#include <vector>

#include "platform/win/windows.h"

namespace win {

class RecordingWindow {
 public:
  struct Record {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD threadId;  // the thread the handler ran on
  };
  using Answer = std::function<LRESULT(const Record&)>;

  // Creates the window on the calling thread; without an answer function every message gets 0.
  explicit RecordingWindow(Answer answer = nullptr);
  // Destroys the window when called on its thread and the window still exists.
  ~RecordingWindow();
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  void SetAnswer(Answer answer);

  std::vector<Record> Records() const;
  std::vector<Record> Records(UINT message) const;
  size_t Count(UINT message) const;
  void Clear();

  // Handles the calling thread's messages until done() is true or timeoutMs has passed; true
  // when done() became true. A WM_QUIT met on the way is put back and ends the pump.
  bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);
  // Handles what is queued now, without waiting.
  void PumpPending();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;  // also held by the window's handler
  HWND hwnd_ = nullptr;
  DWORD owner_ = 0;
};

}  // namespace win
