// The machine facts the host cannot provide by instruction: the thread's local storage page,
// which the simulator hands out per simulated thread, and the state behind the emulated
// exclusive pair and barrier (<3ds/arch/host.h>).
#include <3ds/arch.h>

#include "system/host/edge.h"

extern "C" {

__thread QuillExclusiveMonitor __quill_exclusive_monitor;
int __quill_fence_word;

void* getThreadLocalStorage(void) {
  return __quill_host_tls();
}

}  // extern "C"
