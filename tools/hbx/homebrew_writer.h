// Writing a .hbx (sim/loader/homebrew_format.h) from the executable's segments, their
// relocations, the metadata and the RomFS image.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/hbx/elf_input.h"

namespace quill::tool {

std::vector<uint8_t> writeHomebrew(const ElfInput& input, const std::vector<uint8_t>& smdh,
                                   const std::vector<uint8_t>& romfs);

// A segment's relocation entries for the sorted word offsets `offsets`: runs of words to skip
// and to patch, split where a count would not fit its 16 bits.
std::vector<homebrew::RelocEntry> relocEntries(const std::vector<uint32_t>& offsets);

}  // namespace quill::tool
