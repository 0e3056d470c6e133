#include "sim/host/host_image.h"

#include "sim/kernel/address_map.h"

// Bounds the GNU linker defines for a non-PIE executable.
extern "C" char __executable_start[];
extern "C" char etext[];
extern "C" char end[];

namespace quill::sim {

void addHostImage(GuestMemory& memory) {
  const auto start = reinterpret_cast<uintptr_t>(__executable_start);
  const auto textEnd =
      (reinterpret_cast<uintptr_t>(etext) + addr::kPageSize - 1) & ~uintptr_t{addr::kPageSize - 1};
  const auto dataEnd = reinterpret_cast<uintptr_t>(end);
  memory.add({start, textEnd - start, kPermRead | kPermExecute, "image code"});
  memory.add({textEnd, dataEnd - textEnd, kPermRead | kPermWrite, "image data"});
}

}  // namespace quill::sim
