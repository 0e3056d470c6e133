// Names the code at an address of the host program, for crash reports.
#pragma once

#include <cstdint>
#include <string>

namespace quill::sim {

// "function (file:line)", "function", or "an unknown function" when the address has no
// symbol.
std::string describeCode(uintptr_t address);

}  // namespace quill::sim
