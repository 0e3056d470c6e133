// svcCreateAddressArbiter and svcArbitrateAddress.
//
// A waiter's test of the word and its sleep happen under the kernel lock, and a signal takes
// the same lock, so a wake-up sent between a thread's last look at the word and its sleep is
// never lost: the sleep itself re-reads the word first.
#include <algorithm>

#include "sim/kernel/arbiter.h"
#include "sim/kernel/kernel_call.h"

namespace quill::sim {

namespace {

enum ArbitrationType : uint32_t {
  kSignal = 0,
  kWaitIfLessThan = 1,
  kDecrementAndWaitIfLessThan = 2,
  kWaitIfLessThanTimeout = 3,
  kDecrementAndWaitIfLessThanTimeout = 4,
};

}  // namespace

SvcOutcome Kernel::svcCreateAddressArbiter(Call& c) {
  addHandle(c, std::make_shared<KAddressArbiter>(), 1);
  return SvcOutcome::Continue;
}

SvcOutcome Kernel::svcArbitrateAddress(Call& c) {
  auto arbiter = lookupAs<KAddressArbiter>(c.self, c.regs.word(0));
  const uintptr_t addr = c.regs.r[1];
  const uint32_t type = c.regs.word(2);
  const int32_t value = c.regs.sword(3);
  const int64_t timeout = static_cast<int64_t>(c.regs.pair(4, 5));
  if (!arbiter) return fail(c, rc::kInvalidHandle);
  if (type > kDecrementAndWaitIfLessThanTimeout) return fail(c, rc::kInvalidEnumValue);
  if (addr % 4 != 0) return fail(c, rc::kMisalignedAddress);
  if (!process_->memory.guest().accessible({addr}, 4, kPermRead | kPermWrite))
    return badAddress(c, addr, 4, "arbitration word");

  if (type == kSignal) {
    // Up to `value` sleepers on this address (all when negative), highest priority first.
    std::vector<KThread*> sleepers;
    for (KThread* t : arbiter->sleepers) {
      if (t->wait.address == addr) sleepers.push_back(t);
    }
    std::stable_sort(sleepers.begin(), sleepers.end(),
                     [](KThread* a, KThread* b) { return a->priority < b->priority; });
    if (value >= 0 && sleepers.size() > static_cast<size_t>(value))
      sleepers.resize(static_cast<size_t>(value));
    for (KThread* t : sleepers) wake(t, rc::kSuccess, 0);
    return fail(c, rc::kSuccess);
  }

  const bool decrement =
      type == kDecrementAndWaitIfLessThan || type == kDecrementAndWaitIfLessThanTimeout;
  const bool timed = type == kWaitIfLessThanTimeout || type == kDecrementAndWaitIfLessThanTimeout;
  const bool sleeps = decrement ? GuestMemory::decrementIfLessThan({addr}, value)
                                : GuestMemory::loadWord({addr}) < value;
  if (!sleeps) return fail(c, rc::kSuccess);
  // A time-out of 0 only tests the word: it must not sleep until time next moves.
  if (timed && timeout == 0) return fail(c, rc::kTimeout);
  KThread& self = c.self;
  self.wait = Wait{};
  self.wait.kind = Wait::Kind::Arbiter;
  self.wait.arbiter = arbiter;
  self.wait.address = addr;
  arbiter->sleepers.push_back(&self);
  if (timed) armTimeout(&self, timeout);
  block(c);
  return fail(c, self.wait.result);
}

}  // namespace quill::sim
