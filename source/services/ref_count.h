// The reference count every service client keeps: the first init connects, later ones only
// count, and the exit that brings the count back to 0 disconnects. The count changes by an
// exclusive load/store loop with a full barrier before and after, so concurrent inits and
// exits keep it exact and what the connecting call wrote is seen by the others.
//
// The count never goes below 0: an exit with no successful init left to match (one too many,
// or the caller's own exit after a failed init, which already gave its reference back) changes
// nothing. Were it let down to -1, the next init would bring it to 0, find "already
// connected" and report success without a session.
#pragma once

#include <3ds/arch.h>
#include <3ds/types.h>

namespace refcount {

// True for the init that found the count at 0: the one that must connect.
inline bool acquireFirst(s32* count) {
  __dmb();
  s32 before;
  do {
    before = __ldrex(count);
  } while (__strex(count, before + 1));
  __dmb();
  return before == 0;
}

// True for the exit that brought the count back to 0: the one that must disconnect. False,
// with the count left at 0, when no reference was held.
inline bool releaseLast(s32* count) {
  __dmb();
  s32 before;
  do {
    before = __ldrex(count);
    if (before <= 0) {
      __clrex();
      __dmb();
      return false;
    }
  } while (__strex(count, before - 1));
  __dmb();
  return before == 1;
}

}  // namespace refcount
