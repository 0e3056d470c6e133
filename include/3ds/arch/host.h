/* Host (x86-64 Linux): the simulator hands out each simulated thread's local storage page,
 * and the exclusive pair is emulated with a compare-and-swap: the store fails when the word no
 * longer holds what this thread's exclusive load read, or no load is pending. A word changed
 * and changed back passes, which the runtime's users of the pair cannot tell from no change,
 * since the word's value is the whole of their state. */
#pragma once

#include <3ds/types.h>

#ifdef __cplusplus
extern "C" {
#endif

void* getThreadLocalStorage(void);

/* The calling host thread's reservation: which word, and what it held at the load. */
typedef struct {
  s32* addr;
  s32 value;
} QuillExclusiveMonitor;
extern __thread QuillExclusiveMonitor __quill_exclusive_monitor;

/* The reservation is used by name, not through a pointer to it: gcc's undefined-behaviour
 * sanitizer reports accesses through a pointer to this thread-local record as null-pointer
 * accesses in non-PIE executables. */
static inline s32 __ldrex(s32* addr) {
  __quill_exclusive_monitor.addr = addr;
  __quill_exclusive_monitor.value = __atomic_load_n(addr, __ATOMIC_SEQ_CST);
  return __quill_exclusive_monitor.value;
}

static inline bool __strex(s32* addr, s32 val) {
  if (__quill_exclusive_monitor.addr != addr) return true;
  __quill_exclusive_monitor.addr = NULL;
  s32 expected = __quill_exclusive_monitor.value;
  return !__atomic_compare_exchange_n(addr, &expected, val, false, __ATOMIC_SEQ_CST,
                                      __ATOMIC_SEQ_CST);
}

static inline void __clrex(void) {
  __quill_exclusive_monitor.addr = NULL;
}

/* A full memory barrier. ThreadSanitizer does not model fences (and gcc refuses them under it),
 * so there every barrier is a read-modify-write of one shared word instead: all barriers are
 * then totally ordered, which is what a fence promises, in a form the sanitizer follows. */
#if defined(__SANITIZE_THREAD__)
#define QUILL_FENCE_AS_RMW 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILL_FENCE_AS_RMW 1
#endif
#endif

#ifdef QUILL_FENCE_AS_RMW
extern int __quill_fence_word;
static inline void __dmb(void) {
  __atomic_fetch_add(&__quill_fence_word, 0, __ATOMIC_SEQ_CST);
}
#else
static inline void __dmb(void) {
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
#endif

/* Orders memory around an exclusive pair that takes or gives up a lock. The emulated store is
 * a sequentially consistent compare-and-swap, which already orders memory both ways. */
static inline void __lock_barrier(void) {}

#ifdef __cplusplus
}
#endif
