// The runtime library's hooks and the main thread's variables, installed once at start-up
// before anything can lock, allocate or ask for the time.
#include "internal.h"

#include <string.h>

extern "C" {

__syscalls_t __syscalls;

struct _reent* __vexo_get_reent(void) {
  ThreadVars* vars = getThreadVars();
  // A thread not started by threadCreate has no record of its own to give.
  if (vars->magic != THREADVARS_MAGIC)
    __quillrt_panic("the runtime library was called on a thread threadCreate did not start");
  return vars->reent;
}

void __system_initSyscalls(void) {
  // The break allocator and the lock close members stay empty: the runtime library's own
  // break between fake_heap_start and fake_heap_end is used, and locks hold no kernel object.
  __syscalls.exit = __vexo_exit;
  __syscalls.gettod_r = __quillrt_gtod;
  __syscalls.lock_init = LightLock_Init;
  __syscalls.lock_acquire = LightLock_Lock;
  __syscalls.lock_try_acquire = LightLock_TryLock;
  __syscalls.lock_release = LightLock_Unlock;
  __syscalls.lock_init_recursive = RecursiveLock_Init;
  __syscalls.lock_acquire_recursive = RecursiveLock_Lock;
  __syscalls.lock_try_acquire_recursive = RecursiveLock_TryLock;
  __syscalls.lock_release_recursive = RecursiveLock_Unlock;
  __syscalls.getreent = __vexo_get_reent;

  ThreadVars* vars = getThreadVars();
  vars->magic = THREADVARS_MAGIC;
  vars->reent = _impure_ptr;
  vars->thread_ptr = nullptr;
  vars->tls_tp = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(__tls_start) - 8);

  size_t initialised = static_cast<size_t>(__tdata_lma_end - __tdata_lma);
  if (initialised != 0) memcpy(__tls_start, __tdata_lma, initialised);
}

}  // extern "C"
