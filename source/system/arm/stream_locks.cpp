// Stream locks for newlib's FILE. Debian's newlib is built without retargetable locks, so the
// lock calls inside its stdio are compiled away and a FILE shared by two threads is not locked
// at all; the console's C library locks every stream call. Here the runtime takes each stream's
// lock around its calls instead: its own printf and scanf cores (newlib_formats.cpp), and
// newlib's stdio calls, which the link routes through the locked wrappers of
// newlib_stream_calls.cpp.
//
// A FILE's lock word (_lock, an int in this build, zero in every FILE newlib hands out) holds the
// number of its lock in the table below, plus one; a FILE gets one the first time it is locked,
// by a compare-and-swap, and keeps it when newlib reuses the FILE for another file. Past the
// table's end FILEs share the table's locks by their number, which is still correct (the locks
// are recursive, and no stream call holds two), only less parallel.
//
//   _lock   meaning
//   0       no lock yet
//   n > 0   gLocks[n - 1]
#include "system/arm/stream_locks.h"

#include <reent.h>

#include "internal.h"

// newlib's set-up of the standard streams, which its headers declare only for small records.
extern "C" void __sinit(struct _reent* r);

namespace {

constexpr int kLocks = 96;  // more than the files, directories and standard streams open at once

// Every lock free (a LightLock word of 1) from the start, with no code run to make it so.
struct Locks {
  RecursiveLock lock[kLocks];
  constexpr Locks() : lock{} {
    for (RecursiveLock& l : lock) l = RecursiveLock{1, 0, 0};
  }
};
constinit Locks gLocks;
int gNextLock;

bool hasLock(FILE* stream) {
  // String streams are made on the caller's stack with no lock word worth reading.
  return stream != nullptr && (stream->_flags & __SSTR) == 0;
}

RecursiveLock* lockOf(FILE* stream) {
  int word = __atomic_load_n(&stream->_lock, __ATOMIC_ACQUIRE);
  if (word == 0) {
    const int mine = __atomic_fetch_add(&gNextLock, 1, __ATOMIC_RELAXED) % kLocks + 1;
    // Another thread may have given it one first; then that one holds.
    if (__atomic_compare_exchange_n(&stream->_lock, &word, mine, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
      word = mine;
    }
  }
  return &gLocks.lock[word - 1];
}

}  // namespace

void lockStream(FILE* stream) {
  // The standard streams are set up (and cleared) on first use: before their lock is taken.
  if (!_REENT->__sdidinit) __sinit(_REENT);
  if (!hasLock(stream) || __syscalls.lock_acquire_recursive == nullptr) return;
  __syscalls.lock_acquire_recursive(lockOf(stream));
}

void unlockStream(FILE* stream) {
  if (!hasLock(stream) || __syscalls.lock_release_recursive == nullptr) return;
  __syscalls.lock_release_recursive(lockOf(stream));
}

// POSIX's own hold on a stream, which this newlib leaves out: the same lock.
extern "C" {

void flockfile(FILE* stream) {
  lockStream(stream);
}

int ftrylockfile(FILE* stream) {
  if (!_REENT->__sdidinit) __sinit(_REENT);
  if (!hasLock(stream) || __syscalls.lock_try_acquire_recursive == nullptr) return 0;
  return __syscalls.lock_try_acquire_recursive(lockOf(stream));
}

void funlockfile(FILE* stream) {
  unlockStream(stream);
}

}  // extern "C"
