// LightLock and RecursiveLock on the process's single address arbiter.
//
// LightLock word (signed 32-bit):
//
//   value      meaning
//   1 + n      free, n threads waiting for it
//   -(1 + n)   held, n threads waiting for it
//   0          never occurs
//
// Every change of the word is an exclusive load/store pair retried until the store succeeds, so
// taking a free lock and releasing one nobody waits for never enter the kernel. A thread that
// finds the lock held counts itself in once and sleeps in the arbiter while the word is
// negative; the kernel checks the word as it puts the thread to sleep, so a release between
// the count-in and the sleep is never lost. A woken waiter re-checks the word and sleeps again
// if another thread took the lock first.
//
// RecursiveLock adds an owner tag (the owner's local storage page address, unique per thread)
// and a depth. Only the owner writes the depth; other threads only compare the tag with their
// own, which can never match while someone else holds the lock.
#include <3ds/synchronization.h>

#include "internal.h"

namespace {

Handle arbiter;

// The tag is read by threads that do not hold the lock, so it is accessed atomically; relaxed
// order suffices because a thread only ever finds its own tag there if it stored it itself.
u32 loadTag(const RecursiveLock* lock) {
  return __atomic_load_n(&lock->thread_tag, __ATOMIC_RELAXED);
}

void storeTag(RecursiveLock* lock, u32 tag) {
  __atomic_store_n(&lock->thread_tag, tag, __ATOMIC_RELAXED);
}

u32 callerTag() {
  return static_cast<u32>(reinterpret_cast<uintptr_t>(getThreadLocalStorage()));
}

void sleepWhileHeld(LightLock* lock) {
  svcArbitrateAddress(arbiter, reinterpret_cast<uintptr_t>(lock), ARBITRATION_WAIT_IF_LESS_THAN, 0,
                      0);
}

void wakeOneWaiter(LightLock* lock) {
  svcArbitrateAddress(arbiter, reinterpret_cast<uintptr_t>(lock), ARBITRATION_SIGNAL, 1, 0);
}

}  // namespace

extern "C" {

Result __sync_init(void) {
  return svcCreateAddressArbiter(&arbiter);
}

void __sync_fini(void) {
  if (arbiter != 0) {
    svcCloseHandle(arbiter);
    arbiter = 0;
  }
}

Handle __sync_get_arbiter(void) {
  return arbiter;
}

void LightLock_Init(LightLock* lock) {
  do {
    __ldrex(lock);
  } while (__strex(lock, 1));
}

void LightLock_Lock(LightLock* lock) {
  for (;;) {
    s32 value = __ldrex(lock);
    if (value >= 0) {
      // Free: take it, keeping the waiters counted.
      if (__strex(lock, -value)) continue;
      __lock_barrier();
      return;
    }
    // Held: count this thread in as a waiter, once.
    if (!__strex(lock, value - 1)) break;
  }

  for (;;) {
    sleepWhileHeld(lock);
    s32 value;
    do {
      value = __ldrex(lock);
      if (value < 0) {
        __clrex();
        break;
      }
      // Free: take it and count this thread out of the waiters.
    } while (__strex(lock, 1 - value));
    if (value >= 0) {
      __lock_barrier();
      return;
    }
  }
}

int LightLock_TryLock(LightLock* lock) {
  for (;;) {
    s32 value = __ldrex(lock);
    if (value < 0) {
      __clrex();
      return 1;
    }
    if (!__strex(lock, -value)) {
      __lock_barrier();
      return 0;
    }
  }
}

void LightLock_Unlock(LightLock* lock) {
  __lock_barrier();
  s32 value;
  do {
    value = -__ldrex(lock);
  } while (__strex(lock, value));
  if (value > 1) wakeOneWaiter(lock);
}

void RecursiveLock_Init(RecursiveLock* lock) {
  LightLock_Init(&lock->lock);
  storeTag(lock, 0);
  lock->counter = 0;
}

void RecursiveLock_Lock(RecursiveLock* lock) {
  u32 tag = callerTag();
  if (loadTag(lock) != tag) {
    LightLock_Lock(&lock->lock);
    storeTag(lock, tag);
  }
  lock->counter++;
}

int RecursiveLock_TryLock(RecursiveLock* lock) {
  u32 tag = callerTag();
  if (loadTag(lock) != tag) {
    if (LightLock_TryLock(&lock->lock) != 0) return 1;
    storeTag(lock, tag);
  }
  lock->counter++;
  return 0;
}

void RecursiveLock_Unlock(RecursiveLock* lock) {
  if (--lock->counter != 0) return;
  storeTag(lock, 0);
  LightLock_Unlock(&lock->lock);
}

}  // extern "C"
