// The applet manager's model query, which the input client asks, answered from the simulated
// console the test runs on: the New 3DS is the model that offers the extra pad's service.
// Weak: where the runtime's own applet manager client is linked in, its answer is taken.
#include <3ds/types.h>

#include "sim/host/host_threads.h"

extern "C" __attribute__((weak)) Result APT_CheckNew3DS(u8* out) {
  *out = quill::sim::HostThreadBackend::currentKernel()->findService("ir:rst") != nullptr;
  return 0;
}
