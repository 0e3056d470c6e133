// The reference count every service client keeps: the first init connects, later ones only
// count, and the exit that brings the count back to 0 disconnects. The count changes by an
// exclusive load/store loop with a full barrier before and after, so concurrent inits and
// exits keep it exact and what the connecting call wrote is seen by the others.
#pragma once

#include <3ds/arch.h>
#include <3ds/types.h>

namespace refcount {

// Adds `delta` to `*count` and returns the value it held before.
inline s32 add(s32* count, s32 delta) {
  __dmb();
  s32 before;
  do {
    before = __ldrex(count);
  } while (__strex(count, before + delta));
  __dmb();
  return before;
}

// True for the init that found the count at 0: the one that must connect.
inline bool acquireFirst(s32* count) {
  return add(count, 1) == 0;
}

// True for the exit that brought the count back to 0: the one that must disconnect.
inline bool releaseLast(s32* count) {
  return add(count, -1) - 1 == 0;
}

}  // namespace refcount
