// The second thread of a block-sorting call (the decoder's entropy stage,
// the compressor's sorting) and the monitor through which the two threads
// hand blocks over.
//
// Two implementations behind one small interface: the standard library's
// threads (threads_std.cpp) and, in the Windows builds, the system's own
// (threads_win32.cpp: _beginthreadex, a slim reader/writer lock and a
// condition variable, Windows Vista and later). The Windows one keeps
// setup.exe free of the POSIX threads layer and of the exception support
// that the standard library's threads drag in.
//
// Neither throws: a thread that cannot be started is reported by start(),
// and the caller then does the work on its own thread.
#pragma once

#include <atomic>
#include <cstddef>

namespace codecthread {

// The alignment of the system objects kept inside Monitor and Thread (locks,
// condition variables, handles: pointers at most). A fixed number, not
// std::max_align_t: the i686 Windows headers give that type another
// alignment when <windows.h> comes first, which would make these classes
// differ between the files that include this header.
inline constexpr std::size_t kStorageAlignment = 8;

// The processors the system gives this process (at least 1).
unsigned processorCount();

// A lock with one condition to wait for. Each implementation keeps its
// state in the object itself, so creating one cannot fail.
class Monitor {
 public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Wakes every thread waiting in Hold::waitUntil; called with or without
  // the lock held.
  void wakeAll();

  // Holds the monitor's lock for its scope.
  class Hold {
   public:
    explicit Hold(Monitor& monitor) : monitor_(monitor) { monitor_.lock(); }
    ~Hold() { monitor_.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // Gives the lock up while waiting until ready() holds; ready() is
    // looked at with the lock held.
    template <class Ready>
    void waitUntil(Ready ready) {
      while (!ready()) monitor_.wait();
    }

   private:
    Monitor& monitor_;
  };

 private:
  void lock();
  void unlock();
  // Lock held: gives it up until woken (or woken spuriously), then holds it again.
  void wait();

  struct State;
  State& state();
  alignas(kStorageAlignment) unsigned char storage_[128];
};

// One thread started and joined within a call.
class Thread {
 public:
  // What a started thread runs.
  struct Task {
    void (*body)(void*) = nullptr;
    void* context = nullptr;
  };

  Thread() = default;
  // Joins a thread that was started and not joined yet.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs body(context) on a new thread. False when no thread could be
  // started (the caller does the work itself); body has then not run.
  // One thread at a time: false while a started one is not joined yet.
  bool start(void (*body)(void*), void* context);
  // The same for a callable, run as work(); it must live until join().
  template <class Work>
  bool start(Work& work) {
    return start([](void* w) { (*static_cast<Work*>(w))(); }, &work);
  }
  // Waits for the thread's end; nothing to do when none was started.
  void join();

  // For tests of the one-thread path: the next `count` starts, in any
  // Thread, fail as though the system had no thread to give.
  static void failNextStarts(int count) { failingStarts_.store(count); }

 private:
  // Takes one of the starts that are to fail; true when this one is.
  static bool takeFailingStart() {
    int left = failingStarts_.load();
    while (left > 0) {
      if (failingStarts_.compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
  }
  bool startSystemThread();

  static inline std::atomic<int> failingStarts_{0};
  Task task_;
  bool running_ = false;
  struct Handle;
  Handle& handle();
  alignas(kStorageAlignment) unsigned char storage_[16];
};

inline bool Thread::start(void (*body)(void*), void* context) {
  if (running_ || takeFailingStart()) return false;
  task_ = {body, context};
  running_ = startSystemThread();
  return running_;
}

}  // namespace codecthread
