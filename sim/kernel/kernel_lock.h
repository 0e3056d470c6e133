// The kernel lock. Giving a core to a thread releases that thread's run token; doing so while
// the lock is still held would wake the thread only for it to block on the lock at once (on a
// shared host core, two extra context switches per handoff). So the releases are collected
// and made as the lock is let go.
#pragma once

#include <mutex>
#include <vector>

#include "sim/kernel/thread.h"

namespace quill::sim {

class KernelLock {
 public:
  void lock() { mutex_.lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() {
    constexpr size_t kInline = 4;
    KThread* inlineWakes[kInline];
    std::vector<KThread*> manyWakes;
    const size_t n = pending_.size();
    if (n <= kInline) {
      std::copy(pending_.begin(), pending_.end(), inlineWakes);
      pending_.clear();
    } else {
      manyWakes.swap(pending_);
    }
    mutex_.unlock();
    for (size_t i = 0; i < n; ++i) (n <= kInline ? inlineWakes[i] : manyWakes[i])->token.release();
  }

  // Releases `t`'s run token once the lock is let go.
  void wakeOnUnlock(KThread* t) { pending_.push_back(t); }

 private:
  std::mutex mutex_;
  std::vector<KThread*> pending_;
};

}  // namespace quill::sim
