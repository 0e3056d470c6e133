/* Locks built on the process's address arbiter.
 *
 * LightLock word states (signed 32-bit):
 *
 *   value      meaning
 *   1 + n      free, n threads waiting for it
 *   -(1 + n)   held, n threads waiting for it
 *   0          never occurs
 *
 * Taking a free lock and releasing one nobody waits for touch only the word; the kernel is
 * entered only to sleep on a held lock and to wake one waiter. */
#pragma once

#include <3ds/svc.h>
#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

typedef s32 LightLock;

typedef struct {
  LightLock lock;
  u32 thread_tag; /* owner's local storage page address, 0 when free */
  u32 counter;    /* how many times the owner holds it */
} RecursiveLock;

Result __sync_init(void);
void __sync_fini(void);
/* The process's arbiter handle (0 before __sync_init). */
Handle __sync_get_arbiter(void);

void LightLock_Init(LightLock* lock);
void LightLock_Lock(LightLock* lock);
/* 0 when taken, 1 when busy. */
int LightLock_TryLock(LightLock* lock);
void LightLock_Unlock(LightLock* lock);

void RecursiveLock_Init(RecursiveLock* lock);
void RecursiveLock_Lock(RecursiveLock* lock);
/* 0 when taken, 1 when busy. */
int RecursiveLock_TryLock(RecursiveLock* lock);
void RecursiveLock_Unlock(RecursiveLock* lock);

QUILL_EXTERN_C_END
