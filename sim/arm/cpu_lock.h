// The one emulated CPU of the process. Engines on different host threads do not make each
// other's exclusive loads and stores atomic, so only the engine holding this lock executes
// instructions; the kernel still schedules both simulated cores, which take turns here.
//
// It also keeps the engines' memory mappings sound: the process's mappings change only while
// no engine executes (it is the memory's MappingGuard), and each change moves the epoch, which
// an engine compares after taking the lock and before it executes again.
//
// Turns are first come, first served, so a thread spinning on one core cannot starve the other.
// Order: the kernel lock may be held while taking this one (a kernel call that maps memory),
// never the other way round, so an engine lets this lock go before it calls the kernel.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sim/kernel/guest_memory.h"

namespace quill::sim::arm {

class CpuLock final : public MappingGuard {
 public:
  void lock() {
    std::unique_lock lk(mutex_);
    const uint64_t ticket = next_++;
    waiting_.fetch_add(1, std::memory_order_relaxed);
    turn_.wait(lk, [&] { return serving_ == ticket; });
    waiting_.fetch_sub(1, std::memory_order_relaxed);
  }
  void unlock() {
    std::lock_guard lk(mutex_);
    ++serving_;
    turn_.notify_all();
  }
  // Whether another thread waits for its turn.
  bool contended() const { return waiting_.load(std::memory_order_relaxed) > 0; }
  uint64_t epoch() const { return epoch_.load(std::memory_order_acquire); }

  void beginChange() override { lock(); }
  void endChange() override {
    epoch_.fetch_add(1, std::memory_order_release);
    unlock();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t next_ = 0;
  uint64_t serving_ = 0;
  std::atomic<int> waiting_{0};
  std::atomic<uint64_t> epoch_{0};
};

}  // namespace quill::sim::arm
