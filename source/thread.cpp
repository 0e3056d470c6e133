// Threads: each with its own record, stack and thread-local block, all in one allocation.
//
//   record start                                   stacktop
//   | Thread_tag (padded to 8) | stack (grows down) | thread-local block |
//
// A joinable thread keeps its record after it ends, with its exit code, until threadFree. A
// detached thread cannot release its allocation itself: the stack it still runs on lies in
// it. So it puts its record on a list as it ends, and later calls of threadCreate and
// threadFree close the handles and release the allocations of listed threads whose kernel
// thread has ended. The thread may even end before its creator has stored its handle; such a
// record stays listed until the handle is there. threadDetach turns a joinable thread into a
// detached one; if the thread has already ended, the detaching thread lists it.
#include <3ds/thread.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include "internal.h"

Thread threadReapList;

namespace {

size_t tlsBlockSize() {
  return static_cast<size_t>(__tls_end - __tls_start);
}

u8 flagsOf(Thread thread) {
  return __atomic_load_n(&thread->flags, __ATOMIC_ACQUIRE);
}

bool isFinished(Thread thread) {
  return (flagsOf(thread) & THREAD_FINISHED) != 0;
}

// Sets `flag`; true when that completed THREAD_DETACHED | THREAD_FINISHED.
bool completesDetachedEnd(Thread thread, u8 flag) {
  u8 before = __atomic_fetch_or(&thread->flags, flag, __ATOMIC_ACQ_REL);
  return (before | flag) == (THREAD_DETACHED | THREAD_FINISHED) && before != (before | flag);
}

Handle handleOf(Thread thread) {
  return __atomic_load_n(&thread->handle, __ATOMIC_ACQUIRE);
}

void listForReaping(Thread thread) {
  Thread head = __atomic_load_n(&threadReapList, __ATOMIC_RELAXED);
  do {
    thread->reapNext = head;
  } while (!__atomic_compare_exchange_n(&threadReapList, &head, thread, true, __ATOMIC_RELEASE,
                                        __ATOMIC_RELAXED));
}

// The bytes of one thread's allocation, or 0 when they do not fit the console's 32 bits.
u32 allocationSize(size_t stackSize, u32* roundedStack) {
  if (stackSize > UINT32_MAX) return 0;
  u64 stack = (static_cast<u64>(stackSize) + 7) & ~u64{7};
  u64 total = THREAD_RECORD_SIZE + stack + tlsBlockSize();
  if (stack > UINT32_MAX || total > UINT32_MAX) return 0;
  *roundedStack = static_cast<u32>(stack);
  return static_cast<u32>(total);
}

void fillThreadLocalBlock(u8* block) {
  size_t initialised = static_cast<size_t>(__tdata_lma_end - __tdata_lma);
  memcpy(block, __tdata_lma, initialised);
  memset(block + initialised, 0, tlsBlockSize() - initialised);
}

// The new thread shares the standard streams of the thread that creates it.
void initReentFromCreator(struct _reent* reent) {
  __quillrt_initReent(reent);
  struct _reent* creator = __vexo_get_reent();
  reent->_stdin = creator->_stdin;
  reent->_stdout = creator->_stdout;
  reent->_stderr = creator->_stderr;
}

ThreadVars* validThreadVars() {
  ThreadVars* vars = getThreadVars();
  if (vars->magic != THREADVARS_MAGIC)
    __quillrt_panic("a thread threadCreate did not start has no thread variables");
  return vars;
}

}  // namespace

void __quillrt_threadBegin(void* arg) {
  Thread thread = static_cast<Thread>(arg);
  ThreadVars* vars = getThreadVars();
  vars->thread_ptr = thread;
  vars->reent = &thread->reent;
  vars->magic = THREADVARS_MAGIC;
  vars->tls_tp = static_cast<u8*>(thread->stacktop) - 8;
  thread->ep(thread->arg);
  threadExit(0);
}

void threadReapDetached() {
  Thread list = __atomic_exchange_n(&threadReapList, nullptr, __ATOMIC_ACQUIRE);
  while (list != nullptr) {
    Thread thread = list;
    list = thread->reapNext;
    Handle handle = handleOf(thread);
    if (handle != 0 && svcWaitSynchronization(handle, 0) == 0) {
      svcCloseHandle(handle);
      free(thread);
    } else {
      listForReaping(thread);
    }
  }
}

extern "C" {

Thread threadCreate(ThreadFunc entrypoint, void* arg, size_t stack_size, int prio, int affinity,
                    bool detached) {
  threadReapDetached();

  u32 stackSize = 0;
  u32 size = allocationSize(stack_size, &stackSize);
  if (size == 0) return nullptr;
  auto* memory = static_cast<u8*>(memalign(8, size));
  if (memory == nullptr) return nullptr;

  Thread thread = reinterpret_cast<Thread>(memory);
  thread->handle = 0;
  thread->ep = entrypoint;
  thread->arg = arg;
  thread->rc = 0;
  thread->flags = detached ? THREAD_DETACHED : 0;
  thread->stacktop = memory + THREAD_RECORD_SIZE + stackSize;
  thread->reapNext = nullptr;
  fillThreadLocalBlock(static_cast<u8*>(thread->stacktop));
  initReentFromCreator(&thread->reent);

  Handle handle = 0;
  Result res = svcCreateThread(&handle, __quillrt_threadStart, thread,
                               static_cast<u32*>(thread->stacktop), prio, affinity);
  if (R_FAILED(res)) {
    free(memory);
    return nullptr;
  }
  __atomic_store_n(&thread->handle, handle, __ATOMIC_RELEASE);
  return thread;
}

Result threadJoin(Thread thread, u64 timeout_ns) {
  if (thread == nullptr || isFinished(thread)) return 0;
  return svcWaitSynchronization(handleOf(thread), static_cast<s64>(timeout_ns));
}

void threadFree(Thread thread) {
  threadReapDetached();
  // A detached record is not the caller's to release, and a running thread still uses its own.
  if (thread == nullptr || flagsOf(thread) != THREAD_FINISHED) return;
  svcCloseHandle(handleOf(thread));
  free(thread);
}

void threadExit(int rc) {
  Thread thread = validThreadVars()->thread_ptr;
  if (thread == nullptr) __quillrt_panic("threadExit on the main thread, which main must leave");
  thread->rc = rc;
  if (completesDetachedEnd(thread, THREAD_FINISHED)) listForReaping(thread);
  svcExitThread();
}

void threadDetach(Thread thread) {
  if (thread != nullptr && completesDetachedEnd(thread, THREAD_DETACHED)) {
    listForReaping(thread);
    threadReapDetached();
  }
}

Handle threadGetHandle(Thread thread) {
  return handleOf(thread);
}

int threadGetExitCode(Thread thread) {
  return thread->rc;
}

Thread threadGetCurrent(void) {
  return validThreadVars()->thread_ptr;
}

}  // extern "C"
