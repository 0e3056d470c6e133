// svcBreak's reason (its r0) by name, for the kernel's report and a debugger's stop.
#pragma once

#include <cstdint>
#include <string>

namespace quill::sim {

// "USERBREAK_ASSERT" for 1; an unknown reason by its number.
std::string breakReason(uint32_t reason);

}  // namespace quill::sim
