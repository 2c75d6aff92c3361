// codecthread on the standard library's threads (every build but Windows).
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "codec/threads.h"

namespace codecthread {

struct Monitor::State {
  std::mutex mutex;
  std::condition_variable changed;
};

Monitor::Monitor() {
  static_assert(sizeof(State) <= sizeof(storage_) && alignof(State) <= kStorageAlignment);
  new (storage_) State();
}
Monitor::~Monitor() { state().~State(); }
Monitor::State& Monitor::state() { return *std::launder(reinterpret_cast<State*>(storage_)); }

void Monitor::lock() { state().mutex.lock(); }
void Monitor::unlock() { state().mutex.unlock(); }

void Monitor::wait() {
  // The lock is held by the caller's Hold; wait() only borrows it.
  std::unique_lock<std::mutex> held(state().mutex, std::adopt_lock);
  state().changed.wait(held);
  // release() hands the still-held mutex back to the caller's Hold without unlocking it; otherwise
  // this unique_lock would unlock it here and Hold's destructor would unlock it a second time.
  held.release();
}

void Monitor::wakeAll() { state().changed.notify_all(); }

struct Thread::Handle {
  std::thread thread;
};

Thread::Handle& Thread::handle() { return *std::launder(reinterpret_cast<Handle*>(storage_)); }

bool Thread::startSystemThread() {
  static_assert(sizeof(Handle) <= sizeof(storage_) && alignof(Handle) <= kStorageAlignment);
  try {
    // std::thread's constructor throws std::system_error when no thread can be started, and Handle
    // is then never constructed, so running_ stays false and join() never destroys it.
    new (storage_) Handle{std::thread(task_.body, task_.context)};
  } catch (const std::system_error&) {
    return false;  // no thread to be had
  }
  return true;
}

void Thread::join() {
  if (!running_) return;
  handle().thread.join();
  // This destruction must follow the join, because destroying a std::thread that is still joinable
  // calls std::terminate.
  handle().~Handle();
  running_ = false;
}

Thread::~Thread() { join(); }

// hardware_concurrency() returns 0 when the count is unknown; max turns that into 1.
unsigned processorCount() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace codecthread
