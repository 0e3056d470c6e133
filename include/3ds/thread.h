/* Threads: record, stack and thread-local block in one allocation. */
#pragma once

#include <3ds/svc.h>
#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

struct Thread_tag;
typedef struct Thread_tag* Thread;

/* Returns null when the sizes overflow, the heap is exhausted or the kernel refuses. */
Thread threadCreate(ThreadFunc entrypoint, void* arg, size_t stack_size, int prio, int affinity,
                    bool detached);
/* 0 at once for a null or finished thread; else the wait's result. U64_MAX waits forever. */
Result threadJoin(Thread thread, u64 timeout_ns);
/* Closes the handle and releases the allocation of an ended, joinable thread. */
void threadFree(Thread thread);
void threadExit(int rc) __attribute__((noreturn));
/* Makes a joinable thread detached: its record is released once it has ended (at once if it
 * already has, at a later threadCreate or threadFree). It must not be joined or freed after. */
void threadDetach(Thread thread);

/* Accessors for the record's fields. */
Handle threadGetHandle(Thread thread);
int threadGetExitCode(Thread thread);
/* The calling thread's record; null for the main thread. */
Thread threadGetCurrent(void);

static inline void __panic(void) {
  svcBreak(USERBREAK_PANIC);
  for (;;) {
  }
}

QUILL_EXTERN_C_END
