// Where the main thread's stack goes once the heaps exist: into the application heap, just
// above the argument copy, with the runtime library's heap beginning above it.
#include "internal.h"

extern "C" {

// The main thread's stack size; an app may define its own.
__attribute__((weak)) u32 __stacksize__ = 0x8000;

uintptr_t __system_placeMainStack(void) {
  u64 top = (static_cast<u64>(reinterpret_cast<uintptr_t>(fake_heap_start)) + __stacksize__ + 7) &
            ~u64{7};
  // A stack outside the application heap would run on memory nobody reserved.
  if (top > reinterpret_cast<uintptr_t>(fake_heap_end)) {
    __quillrt_panic("start-up: a main thread stack of 0x%x bytes does not fit the heap",
                    __stacksize__);
  }
  fake_heap_start = reinterpret_cast<char*>(static_cast<uintptr_t>(top));
  __quillrt_startup.mainStackTop = static_cast<uintptr_t>(top);
  return static_cast<uintptr_t>(top);
}

}  // extern "C"
