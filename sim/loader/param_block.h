// Filling the executable's parameter block and the loader's page (service list, argument
// list) at the start of a run.
//
//   parameter block (32 bytes at the executable's first byte)
//   0x00 entry  0x04 "_prm"  0x08 service list  0x0C applet id  0x10 heap size
//   0x14 linear heap size  0x18 argument list  0x1C run flags
//
//   service list: u32 count, then per entry 8 name bytes (NUL-padded) and a u32 handle
//   argument list: u32 count, then the strings back to back, each NUL-terminated
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/loader/run.h"

namespace quill::sim {

constexpr uint32_t kParamBlockMagic = 0x6D72705F;

struct LoaderPage {
  uint32_t serviceList = 0;
  uint32_t argList = 0;
};

// Writes the service list (names with their handles) and the argument list into the loader
// page at `base`; false when they do not fit.
bool writeLoaderPage(uint8_t* base, uint32_t guestBase, uint32_t size,
                     const std::vector<std::pair<std::string, uint32_t>>& services,
                     const std::vector<std::string>& args, LoaderPage& out);

// Fills a parameter block for a loader start; a plain start leaves the executable's own
// values (which the caller restores).
void fillParamBlock(uint32_t* block, const RunOptions& options, const LoaderPage& page);

}  // namespace quill::sim
