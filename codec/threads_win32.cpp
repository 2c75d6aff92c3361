// codecthread on the Windows system's own threads, lock and condition
// variable, so that the Windows programs carry neither a POSIX threads layer
// nor exception support for their decoder.
//
// Slim reader/writer locks and condition variables need Windows Vista or
// later.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <process.h>

#include <cstdint>
#include <new>

#include "codec/threads.h"

namespace codecthread {

struct Monitor::State {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

// Neither the lock nor the condition variable holds a system resource: they
// need no release.
Monitor::Monitor() {
  static_assert(sizeof(State) <= sizeof(storage_) && alignof(State) <= kStorageAlignment);
  new (storage_) State();
}
Monitor::~Monitor() { state().~State(); }
Monitor::State& Monitor::state() { return *std::launder(reinterpret_cast<State*>(storage_)); }

void Monitor::lock() { AcquireSRWLockExclusive(&state().lock); }
void Monitor::unlock() { ReleaseSRWLockExclusive(&state().lock); }
void Monitor::wait() { SleepConditionVariableSRW(&state().changed, &state().lock, INFINITE, 0); }
void Monitor::wakeAll() { WakeAllConditionVariable(&state().changed); }

struct Thread::Handle {
  HANDLE thread = nullptr;
};

Thread::Handle& Thread::handle() { return *std::launder(reinterpret_cast<Handle*>(storage_)); }

namespace {

unsigned __stdcall runTask(void* task) {
  const auto* t = static_cast<const Thread::Task*>(task);
  t->body(t->context);
  return 0;
}

}  // namespace

bool Thread::startSystemThread() {
  static_assert(sizeof(Handle) <= sizeof(storage_) && alignof(Handle) <= kStorageAlignment);
  // Through the run-time rather than CreateThread, so that its per-thread
  // data is set up for the body (which allocates).
  const std::uintptr_t started = _beginthreadex(nullptr, 0, runTask, &task_, 0, nullptr);
  if (started == 0) return false;
  new (storage_) Handle{reinterpret_cast<HANDLE>(started)};
  return true;
}

void Thread::join() {
  if (!running_) return;
  WaitForSingleObject(handle().thread, INFINITE);
  CloseHandle(handle().thread);
  handle().~Handle();
  running_ = false;
}

Thread::~Thread() { join(); }

unsigned processorCount() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwNumberOfProcessors > 0 ? system.dwNumberOfProcessors : 1;
}

}  // namespace codecthread
