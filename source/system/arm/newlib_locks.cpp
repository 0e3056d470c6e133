// newlib's lock entry points that remain hookable in a build without retargetable locking:
// the allocator's and the environment's. Both are recursive (malloc may call itself through
// sbrk's callers, and the environment functions nest) and go through the hook table, so they
// do nothing until start-up has installed the locks.
#include "internal.h"

#include <malloc.h>

namespace {

RecursiveLock mallocLock = {1, 0, 0};
RecursiveLock envLock = {1, 0, 0};

void acquire(RecursiveLock* lock) {
  if (__syscalls.lock_acquire_recursive != nullptr) __syscalls.lock_acquire_recursive(lock);
}

void release(RecursiveLock* lock) {
  if (__syscalls.lock_release_recursive != nullptr) __syscalls.lock_release_recursive(lock);
}

}  // namespace

extern "C" {

void __malloc_lock(struct _reent*) {
  acquire(&mallocLock);
}

void __malloc_unlock(struct _reent*) {
  release(&mallocLock);
}

void __env_lock(struct _reent*) {
  acquire(&envLock);
}

void __env_unlock(struct _reent*) {
  release(&envLock);
}

}  // extern "C"
