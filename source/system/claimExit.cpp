// Only one thread takes the process down. The exit sequence (static destructors, __appExit,
// the heaps) must run once: a second thread that calls exit, or _exit, while another is on the
// way out waits for good, and the process ends around it. The same thread may pass again (exit
// calls _exit), so the claim is its local storage page, which no two threads share.
#include "internal.h"

extern "C" void __quillrt_claimExit(void) {
  static uintptr_t owner;
  const auto self = reinterpret_cast<uintptr_t>(getThreadLocalStorage());
  uintptr_t expected = 0;
  if (__atomic_compare_exchange_n(&owner, &expected, self, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE) ||
      expected == self) {
    return;
  }
  for (;;) svcSleepThread(INT64_MAX);
}
