// A .hbx (sim/loader/homebrew_format.h) as the ARM runner loads it: its three segments placed
// and their relocations applied, as the console's homebrew loader does, giving the same image
// an ELF gives (elf_image.h). Every size, offset and relocation is checked against the file
// and the segments before it is used: a malformed file is refused with the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/arm/elf_image.h"
#include "sim/loader/homebrew_format.h"

namespace quill::sim::arm {

// Where the segments go: code at `base`, each other segment `gap` bytes after the page its
// predecessor ends on. The loader's own is the console's; the others are for tests, which show
// that the file's relocations are complete.
struct HomebrewLayout {
  uint32_t base = kImageBase;
  uint32_t gap = 0;
};

struct HomebrewFile {
  homebrew::Header header{};
  ElfImage image;
  std::vector<uint8_t> smdh;  // empty when the file has none
  uint64_t romfsOffset = 0;   // 0 when it has none
  uint64_t fileSize = 0;
};

// Whether `data` starts as a .hbx does.
bool looksLikeHomebrew(const uint8_t* data, size_t size);

std::optional<HomebrewFile> parseHomebrew(const uint8_t* data, size_t size,
                                          const HomebrewLayout& layout, std::string& error);

}  // namespace quill::sim::arm
