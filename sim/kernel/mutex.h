// Kernel mutexes. A mutex is free or owned by one thread, which may take it again and must
// release it as often as it took it:
//
//   state   a wait by its owner   a wait by another thread   svcReleaseMutex
//   free    (none)                takes it, count 1          refused: not the owner
//   owned   count + 1             sleeps                     by the owner: count - 1, freed
//                                                            at 0; by another: refused
//
// A thread that ends while it owns mutexes abandons them: the kernel frees each, and the
// highest-priority waiter takes it as if it had been released.
#pragma once

#include <cstdint>

#include "sim/kernel/thread.h"

namespace quill::sim {

class KMutex final : public KSyncObject {
 public:
  static constexpr ObjectKind kKind = ObjectKind::Mutex;
  KMutex() : KSyncObject(kKind) {}

  bool isSignalled(const KThread& waiter) const override {
    return owner_ == nullptr || owner_ == &waiter;
  }
  void acquire(KThread& waiter) override {
    if (count_++ == 0) {
      owner_ = &waiter;
      waiter.heldMutexes.push_back(std::static_pointer_cast<KMutex>(shared_from_this()));
    }
  }

  const KThread* owner() const { return owner_; }
  // One release by the owner; true when that freed it.
  bool release() {
    if (--count_ != 0) return false;
    forget();
    return true;
  }
  // Frees it whatever its count: its owner ended.
  void abandon() {
    count_ = 0;
    forget();
  }

 private:
  void forget() {
    std::erase_if(owner_->heldMutexes, [this](const auto& m) { return m.get() == this; });
    owner_ = nullptr;
  }

  KThread* owner_ = nullptr;
  uint32_t count_ = 0;
};

}  // namespace quill::sim
