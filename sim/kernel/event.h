// Events with the console's three reset types:
//
//   type     on signal                       on a satisfied wait
//   one-shot stays signalled until a wait    clears (so it wakes one waiter)
//   sticky   stays signalled until cleared   nothing
//   pulse    wakes every current waiter,     nothing
//            then clears by itself
#pragma once

#include <cstdint>

#include "sim/kernel/object.h"

namespace quill::sim {

enum class ResetType : uint32_t { OneShot = 0, Sticky = 1, Pulse = 2 };

class KEvent final : public KSyncObject {
 public:
  static constexpr ObjectKind kKind = ObjectKind::Event;
  explicit KEvent(ResetType type) : KSyncObject(kKind), type_(type) {}

  bool isSignalled(const KThread&) const override { return signalled_; }
  void acquire(KThread&) override {
    if (type_ == ResetType::OneShot) signalled_ = false;
  }

  ResetType type() const { return type_; }
  void set(bool signalled) { signalled_ = signalled; }

 private:
  ResetType type_;
  bool signalled_ = false;
};

}  // namespace quill::sim
