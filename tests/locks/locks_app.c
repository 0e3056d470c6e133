/* Threads and locks as an app uses them, one part per argument: light events handing work to
 * threads, a producer/consumer queue on a condition variable, a light semaphore bounding a
 * section, kernel mutexes, semaphores and a periodic timer, the clock, and detached threads.
 * Each part says what it found on the debug output in words that do not depend on how the
 * threads interleave, so the host build and the console build must say the same. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <3ds.h>

/* Runs the parts named on the command line, each a function that sets up its own objects, drives
   them from the main thread or short-lived workers, and puts the outcome into formatted debug
   lines. Workers get their shared state from file-scope statics, so a part initialises its locks
   and events before it starts them. In the parts that join their workers, the totals are read
   after the joins. The counters begin at static zero, so a part's expected numbers hold for its
   first run in a process. */
static void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void say(const char* format, ...) {
  char line[192];
  va_list args;
  va_start(args, format);
  /* Longer text is cut to 191 characters and still terminated, so the strlen below stays inside
     the buffer. */
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  svcOutputDebugString(line, (s32)strlen(line));
}

/* The thread is created undetached, so the caller must pass it to finish or detach it. A failure
   is reported and NULL goes back to the caller. */
static Thread start(ThreadFunc body, void* arg, int core) {
  Thread t = threadCreate(body, arg, 0x2000, 0x31, core, false);
  if (t == NULL) say("threadCreate failed");
  return t;
}

static void finish(Thread t) {
  /* The join comes first because threadFree releases the stack the thread runs on. */
  threadJoin(t, U64_MAX);
  threadFree(t);
}

/* --- Light events: each one-shot signal lets exactly one worker through. ------------------ */

enum { kWorkers = 3, kJobs = 12 };
static LightEvent go, done;
static LightLock jobLock;
/* Guarded by jobLock while workers run. */
static int stop, jobsTaken, inJob, overlapped;

static void eventWorker(void* arg) {
  (void)arg;
  for (;;) {
    LightEvent_Wait(&go);
    LightLock_Lock(&jobLock);
    /* Read under the lock after the wake, so the same event serves both to hand out a job and to
       send a worker home. */
    if (stop) {
      LightLock_Unlock(&jobLock);
      LightEvent_Signal(&done);
      return;
    }
    /* Entry and exit both happen under jobLock, so this is nonzero only if the lock admits two
       workers at once. */
    if (inJob++ != 0) overlapped = 1;
    jobsTaken++;
    inJob--;
    LightLock_Unlock(&jobLock);
    LightEvent_Signal(&done);
  }
}

static void events(void) {
  LightEvent_Init(&go, RESET_ONESHOT);
  LightEvent_Init(&done, RESET_ONESHOT);
  LightLock_Init(&jobLock);
  Thread workers[kWorkers];
  for (int i = 0; i < kWorkers; i++) workers[i] = start(eventWorker, NULL, i % 2);
  int oneAtATime = 1;
  for (int job = 1; job <= kJobs; job++) {
    LightEvent_Signal(&go);
    LightEvent_Wait(&done);
    LightLock_Lock(&jobLock);
    /* The worker counts before it signals done, so after the third signal this must be exactly 3;
       a 4 would mean one signal let two workers through. */
    if (jobsTaken != job) oneAtATime = 0;
    LightLock_Unlock(&jobLock);
  }
  LightLock_Lock(&jobLock);
  stop = 1;
  LightLock_Unlock(&jobLock);
  /* One signal per worker, each taken before the next: a one-shot event holds one signal. */
  for (int i = 0; i < kWorkers; i++) {
    LightEvent_Signal(&go);
    LightEvent_Wait(&done);
  }
  for (int i = 0; i < kWorkers; i++) finish(workers[i]);
  say("events: %d signals took %d jobs, one per signal: %s", kJobs, jobsTaken,
      oneAtATime && !overlapped ? "yes" : "no");

  LightEvent sticky;
  LightEvent_Init(&sticky, RESET_STICKY);
  int before = LightEvent_TryWait(&sticky);
  LightEvent_Signal(&sticky);
  /* A sticky event stays signalled after a successful try-wait, so both of these should succeed;
     the pulse below leaves it clear again. */
  int first = LightEvent_TryWait(&sticky), second = LightEvent_TryWait(&sticky);
  LightEvent_Pulse(&sticky);
  say("events: sticky try-waits %d %d %d, after a pulse %d", before, first, second,
      LightEvent_TryWait(&sticky));

  LightEvent never;
  LightEvent_Init(&never, RESET_ONESHOT);
  u64 t0 = svcGetSystemTick();
  /* The timeout is in nanoseconds, 2 ms here, while the check below converts 2 ms into system
     ticks. */
  Result res = LightEvent_WaitTimeout(&never, 2000000);
  u64 waited = svcGetSystemTick() - t0;
  say("events: a wait on a clear event ends with 0x%08lx after 2 ms: %s", (unsigned long)(u32)res,
      waited >= 2 * SYSCLOCK_ARM11 / 1000 ? "yes" : "no");
}

/* --- A producer/consumer queue on a condition variable. ----------------------------------- */

enum { kSlots = 4, kProducers = 2, kConsumers = 2, kItems = 100 };
static LightLock queueLock;
static CondVar notEmpty, notFull;
/* A ring guarded by queueLock: head is the oldest item and queued the number held. */
static int queue[kSlots], queued, head, producersLeft;
static long consumedSum, consumedCount;

static void producer(void* arg) {
  int base = (int)(intptr_t)arg;
  for (int i = 1; i <= kItems; i++) {
    LightLock_Lock(&queueLock);
    while (queued == kSlots) CondVar_Wait(&notFull, &queueLock);
    /* With head 3 and queued 2 the item goes to slot 5 % 4 = 1. The wait above guarantees a free
       slot, so no unread item is overwritten. */
    queue[(head + queued++) % kSlots] = base + i;
    CondVar_Signal(&notEmpty);
    LightLock_Unlock(&queueLock);
  }
  LightLock_Lock(&queueLock);
  producersLeft--;
  /* Several consumers may be asleep on an empty queue, and after the last producer leaves nobody
     else would wake them, so all must recheck. */
  CondVar_Broadcast(&notEmpty);
  LightLock_Unlock(&queueLock);
}

static void consumer(void* arg) {
  (void)arg;
  LightLock_Lock(&queueLock);
  /* The lock is held across iterations; the producers get in when the wait releases it. */
  for (;;) {
    while (queued == 0 && producersLeft > 0) CondVar_Wait(&notEmpty, &queueLock);
    /* Empty here means no producers are left either, so items still queued at the end are drained
       first. */
    if (queued == 0) break;
    consumedSum += queue[head];
    consumedCount++;
    head = (head + 1) % kSlots;
    queued--;
    CondVar_Signal(&notFull);
  }
  LightLock_Unlock(&queueLock);
}

static void condvar(void) {
  LightLock_Init(&queueLock);
  CondVar_Init(&notEmpty);
  CondVar_Init(&notFull);
  /* Must be set before a consumer starts, or it would see an empty queue with no producers and
     leave at once. */
  producersLeft = kProducers;
  Thread threads[kProducers + kConsumers];
  for (int i = 0; i < kProducers; i++)
    threads[i] = start(producer, (void*)(intptr_t)(i * 1000), i % 2);
  for (int i = 0; i < kConsumers; i++) threads[kProducers + i] = start(consumer, NULL, i % 2);
  for (int i = 0; i < kProducers + kConsumers; i++) finish(threads[i]);
  /* Each producer adds 1 to 100, giving 2 * 5050 = 10100, and the second one's base of 1000 adds
     100000, so the sum is 110100. */
  long expected = kProducers * (long)kItems * (kItems + 1) / 2 + 1000L * kItems;
  say("condvar: consumed %ld items, sum %ld (expected %ld)", consumedCount, consumedSum, expected);
  LightLock_Lock(&queueLock);
  Result res = CondVar_WaitTimeout(&notEmpty, &queueLock, 1000000);
  /* A nonzero result means the lock was already taken. The other threads have been joined, so that
     shows the timed-out wait took it back for this thread. */
  int held = LightLock_TryLock(&queueLock);
  LightLock_Unlock(&queueLock);
  say("condvar: an unsignalled wait ends with 0x%08lx, the lock held again: %s",
      (unsigned long)(u32)res, held != 0 ? "yes" : "no");
}

/* --- A light semaphore bounding a section. ------------------------------------------------ */

enum { kPool = 2, kUsers = 4, kRounds = 50 };
static LightSemaphore pool;
static int inside, mostInside;
static LightLock insideLock;

static void poolUser(void* arg) {
  (void)arg;
  for (int i = 0; i < kRounds; i++) {
    LightSemaphore_Acquire(&pool, 1);
    LightLock_Lock(&insideLock);
    if (++inside > mostInside) mostInside = inside;
    LightLock_Unlock(&insideLock);
    /* Sleeping with the permit held gives other users time to overlap. */
    svcSleepThread(10000);
    LightLock_Lock(&insideLock);
    /* Counted out before the permit goes back; otherwise a newcomer could be counted beside this
       thread and push the peak past kPool. */
    inside--;
    LightLock_Unlock(&insideLock);
    LightSemaphore_Release(&pool, 1);
  }
}

static void semaphore(void) {
  LightSemaphore_Init(&pool, kPool, kPool);
  LightLock_Init(&insideLock);
  Thread users[kUsers];
  for (int i = 0; i < kUsers; i++) users[i] = start(poolUser, NULL, i % 2);
  for (int i = 0; i < kUsers; i++) finish(users[i]);
  /* Every permit is back after the joins, so asking for 3 of 2 must fail, which the call reports
     as nonzero. */
  int took = LightSemaphore_TryAcquire(&pool, kPool + 1);
  say("semaphore: %d threads x %d rounds, never more than %d inside: %s, %d more than there "
      "are: %s",
      kUsers, kRounds, kPool, mostInside <= kPool ? "yes" : "no", kPool + 1,
      took != 0 ? "refused" : "taken");
}

/* --- Kernel objects: a mutex between threads, a semaphore, a periodic timer. -------------- */

static Handle kernelMutex;
static int kernelCounter;

static void mutexWorker(void* arg) {
  (void)arg;
  for (int i = 0; i < 1000; i++) {
    svcWaitSynchronization(kernelMutex, U64_MAX);
    /* A plain increment, so the total reaches 2 * 1000 only if the mutex keeps the two cores
       apart. */
    kernelCounter++;
    svcReleaseMutex(kernelMutex);
  }
}

static void kernel(void) {
  svcCreateMutex(&kernelMutex, false);
  Thread a = start(mutexWorker, NULL, 0), b = start(mutexWorker, NULL, 1);
  finish(a);
  finish(b);
  say("kernel: mutex counter %d (expected 2000), a release by a non-owner 0x%08lx", kernelCounter,
      (unsigned long)(u32)svcReleaseMutex(kernelMutex));
  svcCloseHandle(kernelMutex);

  Handle sem;
  s32 before = 0;
  svcCreateSemaphore(&sem, 0, 2);
  svcReleaseSemaphore(&before, sem, 2);
  /* The count is already at its maximum of 2, so one more should be refused and leave it
     unchanged. */
  Result over = svcReleaseSemaphore(&before, sem, 1);
  /* Zero-timeout waits take one unit each until none is left, so this counts what the semaphore
     really held. */
  int taken = 0;
  while (svcWaitSynchronization(sem, 0) == 0) taken++;
  say("kernel: semaphore took %d, a release past its maximum 0x%08lx", taken,
      (unsigned long)(u32)over);
  svcCloseHandle(sem);

  Handle timer;
  svcCreateTimer(&timer, RESET_ONESHOT);
  TickCounter counter;
  svcSetTimer(timer, 10000000, 10000000);
  svcWaitSynchronization(timer, U64_MAX);
  osTickCounterStart(&counter);
  /* Each wait consumes one firing. Four more after the first span four 10 ms periods, about 40 ms. */
  for (int i = 0; i < 4; i++) svcWaitSynchronization(timer, U64_MAX);
  osTickCounterUpdate(&counter);
  svcCancelTimer(timer);
  /* Adding 0.5 rounds to the nearest millisecond. The last wait lasts two periods, long enough for
     a timer that was still running to show itself. */
  say("kernel: 5 timer firings, %lu ms from the first to the last; after cancelling 0x%08lx",
      (unsigned long)(osTickCounterRead(&counter) + 0.5),
      (unsigned long)(u32)svcWaitSynchronization(timer, 20000000));
  svcCloseHandle(timer);

  u32 id = 0, pid = 0;
  s32 prio = 0;
  svcGetThreadId(&id, CUR_THREAD_HANDLE);
  svcGetProcessId(&pid, CUR_PROCESS_HANDLE);
  /* This stays in force for the main thread in any part that runs later. */
  svcSetThreadPriority(CUR_THREAD_HANDLE, 0x2C);
  svcGetThreadPriority(&prio, CUR_THREAD_HANDLE);
  MemInfo info;
  PageInfo page;
  svcQueryMemory(&info, &page, OS_SHARED_PAGE + 0x10);
  say("kernel: thread %lu of process %lu, priority 0x%lx; the shared page lies in 0x%08lx+0x%lx, "
      "permissions %lu, state %lu",
      (unsigned long)id, (unsigned long)pid, (unsigned long)prio, (unsigned long)info.base_addr,
      (unsigned long)info.size, (unsigned long)info.perm, (unsigned long)info.state);
}

/* --- The clock and the versions. ---------------------------------------------------------- */

static void clockAndVersions(void) {
  u64 t0 = osGetTime();
  /* Readings are whole milliseconds, so going from 10.9 to 261.0 shows as 251; the check below
     allows for that extra one. */
  svcSleepThread(250000000);
  u64 t1 = osGetTime();
  u32 kernelVersion = osGetKernelVersion();
  /* 2026-01-01 is 45290 days after 1900-01-01. */
  say("clock: %s 2026, slept 250 ms and the clock moved as much: %s; kernel %lu.%lu.%lu",
      t0 / 86400000ULL >= 45290 ? "in or after" : "before",
      t1 - t0 >= 250 && t1 - t0 <= 251 ? "yes" : "no",
      (unsigned long)GET_VERSION_MAJOR(kernelVersion),
      (unsigned long)GET_VERSION_MINOR(kernelVersion),
      (unsigned long)GET_VERSION_REVISION(kernelVersion));
}

/* --- Detached threads release themselves. ------------------------------------------------- */

static LightEvent release;

static void waitForRelease(void* arg) {
  (void)arg;
  LightEvent_Wait(&release);
}

static void nothing(void* arg) {
  (void)arg;
}

static void detach(void) {
  LightEvent_Init(&release, RESET_STICKY);
  Thread ended = start(nothing, NULL, 0);
  /* Fetched before detaching, since the Thread object may be gone afterwards. */
  Handle endedHandle = threadGetHandle(ended);
  /* Makes sure the thread has ended, so the detach below meets a finished thread. */
  svcWaitSynchronization(endedHandle, U64_MAX);
  threadDetach(ended);
  Result afterEnded = svcWaitSynchronization(endedHandle, 0);

  Thread running = start(waitForRelease, NULL, 1);
  Handle runningHandle = threadGetHandle(running);
  threadDetach(running);
  /* The zero timeout probes the handle without blocking on a thread that cannot end before the
     signal below. */
  Result whileRunning = svcWaitSynchronization(runningHandle, 0);
  /* The sticky event keeps its signal, so the thread gets through even if it has not reached its
     wait yet. */
  LightEvent_Signal(&release);
  svcSleepThread(1000000);
  finish(start(nothing, NULL, 0)); /* a later threadCreate releases what has ended */
  Result afterRelease = svcWaitSynchronization(runningHandle, 0);
  say("detach: an ended thread's handle 0x%08lx at once; a running one's 0x%08lx, then 0x%08lx",
      (unsigned long)(u32)afterEnded, (unsigned long)(u32)whileRunning,
      (unsigned long)(u32)afterRelease);
}

int main(int argc, char** argv) {
  static const struct {
    const char* name;
    void (*run)(void);
  } parts[] = {{"events", events}, {"condvar", condvar},        {"semaphore", semaphore},
               {"kernel", kernel}, {"clock", clockAndVersions}, {"detach", detach}};
  /* Parts run in argument order. A name that matches nothing is passed over silently, and no
     arguments means no parts run. */
  for (int i = 1; i < argc; i++) {
    for (size_t p = 0; p < sizeof parts / sizeof parts[0]; p++) {
      if (strcmp(argv[i], parts[p].name) == 0) parts[p].run();
    }
  }
  return 0;
}
