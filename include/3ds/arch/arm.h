/* ARM11 MPCore: the page address lives in the user read-only thread-ID register, and
 * ldrex/strex give the exclusive pair. */
#pragma once

#include <3ds/types.h>

static inline void* getThreadLocalStorage(void) {
  void* ret;
  __asm__("mrc p15, 0, %[data], c13, c0, 3" : [data] "=r"(ret));
  return ret;
}

static inline s32 __ldrex(s32* addr) {
  s32 val;
  __asm__ __volatile__("ldrex %[val], %[addr]" : [val] "=r"(val) : [addr] "Q"(*addr));
  return val;
}

/* True when the exclusive store failed. */
static inline bool __strex(s32* addr, s32 val) {
  bool res;
  __asm__ __volatile__("strex %[res], %[val], %[addr]"
                       : [res] "=&r"(res), [addr] "=Q"(*addr)
                       : [val] "r"(val));
  return res;
}

static inline void __clrex(void) {
  __asm__ __volatile__("clrex" ::: "memory");
}

static inline void __dmb(void) {
  __asm__ __volatile__("mcr p15, 0, %[val], c7, c10, 5" ::[val] "r"(0) : "memory");
}

/* Orders memory around an exclusive pair that takes or gives up a lock: ldrex and strex order
 * nothing by themselves on the MPCore. */
static inline void __lock_barrier(void) {
  __dmb();
}
