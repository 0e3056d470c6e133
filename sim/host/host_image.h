// The host executable's own image, which on the host is the simulated process's code and data.
#pragma once

#include "sim/kernel/guest_memory.h"

namespace quill::sim {

// Adds the image (code read-only and executable, data and zero-initialised data writable).
void addHostImage(GuestMemory& memory);

}  // namespace quill::sim
