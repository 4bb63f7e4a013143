#pragma once
// Kernel-object handles. A HANDLE is a small number that names a reference-counted object in a
// process-wide table; CloseHandle drops the table's reference. Threads, events, mutexes,
// semaphores, files and find searches derive their objects from KernelObject.

#include <memory>

#include "platform/win/types.h"

namespace win {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// The pseudo handle GetCurrentThread returns; LookupHandle resolves it to the calling thread.
inline HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// Enters an object into the table and returns its new handle (never null or INVALID_HANDLE_VALUE).
HANDLE MakeHandle(std::shared_ptr<KernelObject> object);
// The object a handle names, or null for an unknown or closed handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);
template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(LookupHandle(h));
}

}  // namespace win

BOOL CloseHandle(HANDLE h);
constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD access,
                     BOOL inherit, DWORD options);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// The pseudo handle of the current process (as on Windows, (HANDLE)-1); it needs no closing.
HANDLE GetCurrentProcess();
