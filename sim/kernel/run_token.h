// A thread's run token: released when the scheduler gives the thread its core, acquired by
// the thread before it runs. A plain futex, without the spinning of std::binary_semaphore:
// the thread that would spin shares its host core with the one it waits for.
//
// A thread that shares its host thread with others (the ARM runner runs every simulated
// thread's kernel calls on fibers of one host thread) must not block that host thread while it
// waits: it is given a Yield, through which it switches back to whoever runs the host thread
// until its token has been released.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace quill::sim {

class RunToken {
 public:
  class Yield {
   public:
    virtual ~Yield() = default;
    // Gives the host thread back; returns when it is handed back to this thread.
    virtual void yield() = 0;
  };

  // Set before the thread first waits, by the backend that runs it.
  void waitBy(Yield* yield) { yield_ = yield; }

  void release() {
    // Read first: once released, the thread may run, end, and take its token with it.
    const bool hostWaits = yield_ == nullptr;
    if (state_.exchange(1, std::memory_order_release) == 0 && hostWaits) {
      syscall(SYS_futex, &state_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
  }
  void acquire() {
    while (state_.exchange(0, std::memory_order_acquire) == 0) {
      if (yield_) {
        yield_->yield();
      } else {
        syscall(SYS_futex, &state_, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
      }
    }
  }
  // Whether acquire() would return at once.
  bool released() const { return state_.load(std::memory_order_acquire) != 0; }

 private:
  std::atomic<int> state_{0};
  Yield* yield_ = nullptr;
};

}  // namespace quill::sim
