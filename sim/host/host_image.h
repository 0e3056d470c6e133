// The host executable's own image, which on the host is the simulated process's code and data.
#pragma once

#include "sim/kernel/guest_memory.h"

namespace quill::sim {

// Records the image with the protection the host enforces on each page: code read-only and
// executable, read-only data (and the relocations the host program loader made read-only after
// loading) read-only, data and zero-initialised data writable.
void addHostImage(GuestMemory& memory);

}  // namespace quill::sim
