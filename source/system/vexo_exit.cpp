// The end of the exit sequence, once main, the static destructors and __appExit are done and
// the stack is back on the one the loader called us on: give everything back, then leave.
#include "internal.h"

#include <3ds/env.h>

namespace {

void freeHeap(u32 base, u32 size) {
  // A heap that was never reserved has nothing to give back.
  if (size == 0) return;
  u32 ignored = 0;
  svcControlMemory(&ignored, base, 0, size, MEMOP_FREE, static_cast<MemPerm>(0));
}

}  // namespace

extern "C" void __quillrt_exit(int rc) {
  // Detached threads that ended still hold their handles.
  threadReapDetached();
  freeHeap(__vexo_linear_heap, __vexo_linear_heap_size);
  freeHeap(__vexo_heap, __vexo_heap_size);
  envDestroyHandles();
  __sync_fini();
  // The loader takes control back on its own stack; if it ever returns, the process ends.
  if (__system_retAddr != nullptr) __system_retAddr();
  svcExitProcess();
}
