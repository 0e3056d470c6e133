// Kernel semaphores: a count between 0 and a maximum fixed at creation. A satisfied wait
// takes one; svcReleaseSemaphore adds any number up to the maximum and wakes as many waiters
// as the count then allows, highest priority first.
#pragma once

#include <cstdint>

#include "sim/kernel/object.h"

namespace quill::sim {

class KSemaphore final : public KSyncObject {
 public:
  static constexpr ObjectKind kKind = ObjectKind::Semaphore;
  KSemaphore(int32_t count, int32_t max) : KSyncObject(kKind), count_(count), max_(max) {}

  bool isSignalled(const KThread&) const override { return count_ > 0; }
  void acquire(KThread&) override { --count_; }

  int32_t count() const { return count_; }
  // Adds `n`; false (and nothing changes) when that would pass the maximum.
  bool release(int32_t n) {
    if (n > max_ - count_) return false;
    count_ += n;
    return true;
  }

 private:
  int32_t count_;
  const int32_t max_;
};

}  // namespace quill::sim
