// svcCreateSemaphore and svcReleaseSemaphore; svcWaitSynchronization(N) takes one from the
// count (semaphore.h).
#include "sim/kernel/semaphore.h"
#include "sim/kernel/kernel_call.h"

namespace quill::sim {

SvcOutcome Kernel::svcCreateSemaphore(Call& c) {
  const int32_t initial = c.regs.sword(1), max = c.regs.sword(2);
  // Establishes 0 <= count <= max, which lets KSemaphore::release() subtract the count from the
  // maximum without overflow.
  if (initial < 0 || max < 0 || initial > max) return fail(c, rc::kOutOfRange);
  addHandle(c, std::make_shared<KSemaphore>(initial, max), 1);
  return SvcOutcome::Continue;
}

SvcOutcome Kernel::svcReleaseSemaphore(Call& c) {
  auto semaphore = lookupAs<KSemaphore>(c.self, c.regs.word(1));
  const int32_t n = c.regs.sword(2);
  if (!semaphore) return fail(c, rc::kInvalidHandle);
  // Read before the release, since the caller gets the old count and woken waiters lower the new
  // one.
  const int32_t before = semaphore->count();
  // release() checks only the upper bound, so negatives are stopped here. With count 2 and maximum
  // 5, 3 fits and 4 changes nothing.
  if (n < 0 || !semaphore->release(n)) return fail(c, rc::kOutOfRange);
  signalled(*semaphore);
  c.regs.set(1, static_cast<uint32_t>(before));
  return fail(c, rc::kSuccess);
}

}  // namespace quill::sim
