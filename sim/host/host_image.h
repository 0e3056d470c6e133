// The host executable's own image, which on the host is the simulated process's code and data.
#pragma once

#include "sim/kernel/guest_memory.h"

namespace quill::sim {

// Records the image with the protection the host enforces on each page: code read-only and
// executable, read-only data (and the relocations the host program loader made read-only after
// loading) read-only, data and zero-initialised data writable.
void addHostImage(GuestMemory& memory);

// Puts the writable data of the process's objects (the runtime's and the app's, which the
// linker keeps apart from the host program's) back to what the executable holds, as a loader
// does when it loads the image afresh: initialised data from a copy taken before the host
// program ran any of it, zero-initialised data cleared.
void loadFreshProcessData();

}  // namespace quill::sim
