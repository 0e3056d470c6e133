// The console executable the converter starts from: its three segments as the linker laid them
// out (code, read-only data, data) and every word the loader must rewrite when it puts them
// elsewhere, found from the relocations the link kept (-Wl,--emit-relocs).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/loader/homebrew_format.h"

namespace quill::tool {

struct InputSegment {
  uint32_t address = 0;     // where the link put it (0 when the segment is empty)
  uint32_t memorySize = 0;  // the bytes past `bytes` are zero (BSS)
  std::vector<uint8_t> bytes;
  // Offsets from the segment's start of the words holding an absolute address, and of those
  // holding the distance to an address in another segment; each word at most once.
  std::vector<uint32_t> absolute;
  std::vector<uint32_t> relative;
};

struct ElfInput {
  std::array<InputSegment, homebrew::kSegments> segments;
  // The RomFS image the build attached to the executable (section .quill.romfs), if any.
  std::vector<uint8_t> romfs;
};

// Reads the file; on failure returns nothing and says why in `error`.
std::optional<ElfInput> readElfInput(const std::vector<uint8_t>& file, std::string& error);

}  // namespace quill::tool
