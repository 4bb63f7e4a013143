#include "post/runner/message_pump.h"

#include "platform/win/windows.h"
#include "post/runner/run_thread.h"

CKVO2MessagePump::CKVO2MessagePump(QObject* parent) : QObject(parent) {
  connect(&mTimer, &QTimer::timeout, this, &CKVO2MessagePump::Pump);
  mTimer.start(25);
  kvo2::SetFrameWakeup([this] { QMetaObject::invokeMethod(this, &CKVO2MessagePump::Wake, Qt::QueuedConnection); });
}

CKVO2MessagePump::~CKVO2MessagePump() { kvo2::SetFrameWakeup(nullptr); }

void CKVO2MessagePump::Pump() {
  // A handler that opens a message box runs a nested event loop; the worker waits meanwhile.
  if (mPumping) return;
  mPumping = true;
  kvo2::PumpFrameMessages();
  mPumping = false;
}

void CKVO2MessagePump::Wake() {
  if (mPumping) return;
  mPumping = true;
  if (kvo2::PumpFrameMessages() == 0 && win::WaitForMessage(20)) kvo2::PumpFrameMessages();
  mPumping = false;
}
