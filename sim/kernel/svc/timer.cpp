// svcCreateTimer, svcSetTimer, svcCancelTimer and svcClearTimer (timer.h). A firing is a
// deadline of the kernel's clock, so under virtual time a timer fires at exactly its tick and
// a run that waits only on timers jumps from one firing to the next.
#include "sim/kernel/timer.h"
#include "sim/kernel/kernel_call.h"

namespace quill::sim {

SvcOutcome Kernel::svcCreateTimer(Call& c) {
  const uint32_t type = c.regs.word(1);
  if (type > static_cast<uint32_t>(ResetType::Pulse)) return fail(c, rc::kInvalidEnumValue);
  addHandle(c, std::make_shared<KTimer>(static_cast<ResetType>(type)), 1);
  return SvcOutcome::Continue;
}

SvcOutcome Kernel::svcSetTimer(Call& c) {
  auto timer = lookupAs<KTimer>(c.self, c.regs.word(0));
  const auto initial = static_cast<int64_t>(c.regs.pair(2, 3));
  const auto interval = static_cast<int64_t>(c.regs.pair(1, 4));
  if (!timer) return fail(c, rc::kInvalidHandle);
  if (initial < 0 || interval < 0) return fail(c, rc::kOutOfRange);
  disarmTimer(*timer);
  timer->intervalTicks = nsToTicks(static_cast<uint64_t>(interval));
  armTimer(timer, clock_.now() + nsToTicks(static_cast<uint64_t>(initial)));
  return fail(c, rc::kSuccess);
}

SvcOutcome Kernel::svcCancelTimer(Call& c) {
  auto timer = lookupAs<KTimer>(c.self, c.regs.word(0));
  if (!timer) return fail(c, rc::kInvalidHandle);
  disarmTimer(*timer);
  return fail(c, rc::kSuccess);
}

SvcOutcome Kernel::svcClearTimer(Call& c) {
  auto timer = lookupAs<KTimer>(c.self, c.regs.word(0));
  if (!timer) return fail(c, rc::kInvalidHandle);
  timer->set(false);
  return fail(c, rc::kSuccess);
}

// The deadline holds the timer only weakly: a timer whose last handle is closed stops.
void Kernel::armTimer(const std::shared_ptr<KTimer>& timer, uint64_t tick) {
  std::weak_ptr<KTimer> weak = timer;
  timer->deadline = clock_.add(tick, Clock::Kind::Device, [this, weak, tick] {
    auto t = weak.lock();
    if (!t) return;
    t->deadline = 0;
    t->set(true);
    signalled(*t);
    if (t->type() == ResetType::Pulse) t->set(false);
    // The next firing counts from this one's tick, not from when it was handled, so a
    // periodic timer does not drift.
    if (t->intervalTicks != 0) armTimer(t, tick + t->intervalTicks);
  });
  deadlineAdded();
}

void Kernel::disarmTimer(KTimer& timer) {
  if (timer.deadline != 0) clock_.cancel(timer.deadline);
  timer.deadline = 0;
}

}  // namespace quill::sim
