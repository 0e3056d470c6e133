// Kernel timers: an event that the kernel's clock signals. svcSetTimer arms it to fire after
// an initial delay and then, with a non-zero interval, again every interval; svcCancelTimer
// disarms it and leaves its signal as it is; svcClearTimer clears the signal. The reset type
// decides what a firing leaves, as for events (event.h): one-shot stays signalled until a
// wait takes it, sticky until cleared, pulse wakes the current waiters and clears at once.
#pragma once

#include <cstdint>

#include "sim/kernel/event.h"

namespace quill::sim {

class KTimer final : public KSyncObject {
 public:
  static constexpr ObjectKind kKind = ObjectKind::Timer;
  explicit KTimer(ResetType type) : KSyncObject(kKind), type_(type) {}

  bool isSignalled(const KThread&) const override { return signalled_; }
  void acquire(KThread&) override {
    if (type_ == ResetType::OneShot) signalled_ = false;
  }

  ResetType type() const { return type_; }
  void set(bool signalled) { signalled_ = signalled; }

  uint64_t deadline = 0;  // the clock's id of the next firing, 0 when disarmed
  uint64_t intervalTicks = 0;

 private:
  ResetType type_;
  bool signalled_ = false;
};

}  // namespace quill::sim
