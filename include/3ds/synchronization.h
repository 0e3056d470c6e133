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

/* An event between the threads of the process, without a kernel object: RESET_ONESHOT lets
 * one waiter through per signal, RESET_STICKY every waiter until cleared. A pulse lets every
 * thread waiting at that moment through and leaves the event clear, whatever its type. */
typedef struct {
  s32 wake;       /* the word sleepers wait on: moves whenever they are to wake */
  s32 signalled;  /* 1 while signalled */
  s32 waiters;    /* threads inside a wait */
  s32 owed;       /* one-shot signals handed to waiters that have not yet come back */
  u32 deliveries; /* sticky signals and pulses that found waiters */
  s32 reset_type; /* RESET_ONESHOT or RESET_STICKY */
  LightLock lock;
} LightEvent;

void LightEvent_Init(LightEvent* event, ResetType reset_type);
void LightEvent_Clear(LightEvent* event);
void LightEvent_Pulse(LightEvent* event);
void LightEvent_Signal(LightEvent* event);
/* 1 when the event was signalled (a one-shot one is taken), else 0 at once. */
int LightEvent_TryWait(LightEvent* event);
void LightEvent_Wait(LightEvent* event);
/* 0 when the event came within `timeout_ns`, else the kernel's time-out result. */
Result LightEvent_WaitTimeout(LightEvent* event, s64 timeout_ns);

/* A counting semaphore without a kernel object, from 0 to `max_count`. */
typedef struct {
  s32 count;
  s32 waiters; /* threads asleep or about to sleep in Acquire */
  s32 max_count;
} LightSemaphore;

void LightSemaphore_Init(LightSemaphore* semaphore, s32 initial_count, s32 max_count);
/* Takes `count`, sleeping until that many are there. */
void LightSemaphore_Acquire(LightSemaphore* semaphore, s32 count);
/* 0 when `count` was taken, 1 when fewer were there (nothing is taken). */
int LightSemaphore_TryAcquire(LightSemaphore* semaphore, s32 count);
/* Gives back `count`; the count never passes the maximum (the excess is dropped). */
void LightSemaphore_Release(LightSemaphore* semaphore, s32 count);

/* A condition variable used with a LightLock. As everywhere, a wait may also end without a
 * signal: wait in a loop that tests the condition. */
typedef s32 CondVar;

void CondVar_Init(CondVar* cv);
/* Releases `lock`, sleeps until signalled, takes `lock` again. */
void CondVar_Wait(CondVar* cv, LightLock* lock);
/* The same, for at most `timeout_ns`: 0 when woken, else the kernel's time-out result; `lock`
 * is held again either way. */
Result CondVar_WaitTimeout(CondVar* cv, LightLock* lock, s64 timeout_ns);
/* Wakes one waiter (Signal) or every waiter (Broadcast). */
void CondVar_Signal(CondVar* cv);
void CondVar_Broadcast(CondVar* cv);

QUILL_EXTERN_C_END
