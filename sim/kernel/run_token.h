// A thread's run token: released when the scheduler gives the thread its core, acquired by
// the thread before it runs. A plain futex, without the spinning of std::binary_semaphore:
// the thread that would spin shares its host core with the one it waits for.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace quill::sim {

class RunToken {
 public:
  void release() {
    if (state_.exchange(1, std::memory_order_release) == 0) {
      syscall(SYS_futex, &state_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
  }
  void acquire() {
    while (state_.exchange(0, std::memory_order_acquire) == 0) {
      syscall(SYS_futex, &state_, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
    }
  }

 private:
  std::atomic<int> state_{0};
};

}  // namespace quill::sim
