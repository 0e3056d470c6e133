// svcCreateThread, svcExitThread, svcSleepThread and svcExitProcess.
#include "sim/kernel/kernel_call.h"
#include "sim/kernel/run_status.h"
#include "sim/kernel/thread_limits.h"

namespace quill::sim {

namespace {
constexpr int32_t kProcessDefaultCore = -2;
}  // namespace

SvcOutcome Kernel::svcCreateThread(Call& c) {
  const int32_t priority = c.regs.sword(0);
  const uintptr_t entry = c.regs.r[1], arg = c.regs.r[2], stackTop = c.regs.r[3];
  const int32_t processor = c.regs.sword(4);
  if (priority < 0 || priority > kLowestPriority) return fail(c, rc::kOutOfRange);
  if (priority < kHighestAppPriority) return fail(c, rc::kNotAuthorized);
  if (processor != kProcessDefaultCore && processor != 0 && processor != 1)
    return fail(c, rc::kInvalidProcessorId);
  if (!backend_->validEntry(process_->memory.guest(), entry))
    return badAddress(c, entry, 4, "thread entry");
  if (process_->liveThreads() >= KProcess::kMaxThreads) return fail(c, rc::kOutOfThreads);
  const uint32_t tls = process_->takeTlsPage();
  if (!tls) return fail(c, rc::kOutOfThreads);

  auto t = std::make_shared<KThread>(nextThreadId_++, priority, processor == 1 ? 1 : 0);
  t->entry = entry;
  t->arg = arg;
  t->stackTop = stackTop;
  t->tls = tls;
  const uint32_t handle = process_->handles.add(t);
  if (!handle) {
    process_->releaseTlsPage(tls);
    return fail(c, rc::kOutOfHandles);
  }
  if (!backend_->launch(*this, t)) {
    process_->handles.close(handle);
    process_->releaseTlsPage(tls);
    return fail(c, rc::kOutOfMemory);
  }
  process_->threads.push_back(t);
  sched_.makeReady(t.get());
  c.regs.set(1, handle);
  return fail(c, rc::kSuccess);
}

SvcOutcome Kernel::svcExitThread(Call&) {
  return SvcOutcome::ExitThread;
}

// A sleep is a wait for nothing but its time-out. A sleep of no time (or less) only gives the
// core to a ready thread of the same priority, as the console's yield does; a higher-priority
// one would have taken it already.
SvcOutcome Kernel::svcSleepThread(Call& c) {
  const int64_t ns = static_cast<int64_t>(c.regs.pair(0, 1));
  KThread& self = c.self;
  if (ns <= 0) {
    if (sched_.yield(&self)) {
      c.lk.unlock();
      self.token.acquire();
      c.lk.lock();
    }
    return fail(c, rc::kSuccess);
  }
  self.wait = Wait{};
  self.wait.kind = Wait::Kind::Sleep;
  armTimeout(&self, ns);
  block(c);
  return fail(c, rc::kSuccess);
}

SvcOutcome Kernel::svcExitProcess(Call&) {
  endRunLocked(kEnded, "the process exited");
  return SvcOutcome::ExitThread;
}

}  // namespace quill::sim
