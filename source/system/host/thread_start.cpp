// Where every thread threadCreate makes starts. On the host the simulator starts it on a host
// thread, whose outermost frames are the host's, so it only runs the thread.
#include "internal.h"

extern "C" void __quillrt_threadStart(void* thread) {
  __quillrt_threadBegin(thread);
}
