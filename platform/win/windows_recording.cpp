#include "platform/win/windows_recording.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/win/handle.h"

namespace win {

namespace {
constexpr int64_t kRecheckMs = 5;
}  // namespace

struct RecordingWindow::Shared {
  mutable std::mutex mutex;
  std::vector<Record> records;
  Answer answer;
};

RecordingWindow::RecordingWindow(Answer answer) : shared_(std::make_shared<Shared>()) {
  shared_->answer = std::move(answer);
  owner_ = GetCurrentThreadId();
  std::shared_ptr<Shared> shared = shared_;
  hwnd_ = CreateMessageWindow([shared](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    Record record{hwnd, msg, wParam, lParam, GetCurrentThreadId()};
    Answer answer;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->records.push_back(record);
      answer = shared->answer;
    }
    return answer ? answer(record) : 0;
  });
}

RecordingWindow::~RecordingWindow() {
  if (GetCurrentThreadId() == owner_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void RecordingWindow::SetAnswer(Answer answer) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->answer = std::move(answer);
}

std::vector<RecordingWindow::Record> RecordingWindow::Records() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->records;
}

std::vector<RecordingWindow::Record> RecordingWindow::Records(UINT message) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::vector<Record> out;
  std::copy_if(shared_->records.begin(), shared_->records.end(), std::back_inserter(out),
               [&](const Record& r) { return r.message == message; });
  return out;
}

size_t RecordingWindow::Count(UINT message) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return static_cast<size_t>(std::count_if(shared_->records.begin(), shared_->records.end(),
                                           [&](const Record& r) { return r.message == message; }));
}

void RecordingWindow::Clear() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->records.clear();
}

bool RecordingWindow::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  MSG msg;
  for (;;) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return done();
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (done()) return true;
    }
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // done() may turn true on another thread without a message: look again now and then.
    WaitForMessage(static_cast<DWORD>(std::min<int64_t>(left.count(), kRecheckMs)));
  }
}

void RecordingWindow::PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace win
