// svcGetThreadId, svcGetProcessId, svcGetThreadPriority and svcSetThreadPriority.
#include "sim/kernel/kernel_call.h"
#include "sim/kernel/thread_limits.h"

namespace quill::sim {

SvcOutcome Kernel::svcGetThreadId(Call& c) {
  auto thread = lookupAs<KThread>(c.self, c.regs.word(1));
  if (!thread) return fail(c, rc::kInvalidHandle);
  c.regs.set(1, thread->id);
  return fail(c, rc::kSuccess);
}

SvcOutcome Kernel::svcGetProcessId(Call& c) {
  auto process = lookupAs<KProcess>(c.self, c.regs.word(1));
  if (!process) return fail(c, rc::kInvalidHandle);
  c.regs.set(1, process->id);
  return fail(c, rc::kSuccess);
}

SvcOutcome Kernel::svcGetThreadPriority(Call& c) {
  auto thread = lookupAs<KThread>(c.self, c.regs.word(1));
  if (!thread) return fail(c, rc::kInvalidHandle);
  c.regs.set(1, static_cast<uint32_t>(thread->priority));
  return fail(c, rc::kSuccess);
}

// A thread given a lower priority than a ready thread of its core gives the core up at the end
// of this call (Kernel::svc), or at its own next kernel call when it runs on the other core.
SvcOutcome Kernel::svcSetThreadPriority(Call& c) {
  auto thread = lookupAs<KThread>(c.self, c.regs.word(0));
  const int32_t priority = c.regs.sword(1);
  if (!thread) return fail(c, rc::kInvalidHandle);
  if (priority < 0 || priority > kLowestPriority) return fail(c, rc::kOutOfRange);
  if (priority < kHighestAppPriority) return fail(c, rc::kNotAuthorized);
  if (thread->state != KThread::State::Dead) sched_.setPriority(thread.get(), priority);
  return fail(c, rc::kSuccess);
}

}  // namespace quill::sim
