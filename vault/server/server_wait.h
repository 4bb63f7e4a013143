#pragma once
// The waits of the server layer that last seconds: the subscription thread's start-up sleep and
// its wake-ups, and the pauses between the tries of a file deletion. They all go through the one
// CKorServerWait in force, so that tests can put a clock of their own in its place and no test
// waits real seconds.

#include "platform/win/handle.h"
#include "platform/win/types.h"

class CKorServerWait {
 public:
  virtual ~CKorServerWait() = default;

  // Waits until the event is signalled or ms milliseconds have passed: WAIT_OBJECT_0, WAIT_TIMEOUT
  // or WAIT_FAILED, as WaitForSingleObject answers.
  virtual DWORD WaitForEvent(HANDLE event, DWORD ms) = 0;
  virtual void Sleep(DWORD ms) = 0;

  // The waits in force: the real ones unless a test set others.
  static CKorServerWait& Instance();
  // Puts wait in force (null: the real waits again). The caller keeps the object, and sets it
  // before the waits it replaces begin.
  static void Set(CKorServerWait* wait);
};
