#include "sim/host/host_image.h"

// Bounds the GNU linker defines for a non-PIE executable.
extern "C" char __executable_start[];
extern "C" char end[];

namespace quill::sim {

void addHostImage(GuestMemory& memory) {
  const auto start = reinterpret_cast<uintptr_t>(__executable_start);
  const auto imageEnd = reinterpret_cast<uintptr_t>(end);
  memory.adoptHostMapping(start, imageEnd - start, "image");
}

}  // namespace quill::sim
