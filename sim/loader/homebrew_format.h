// The .hbx executable's layout, as the console's homebrew loader reads it; shared by the
// converter that writes one (tools/hbx) and the runner that loads one (sim/arm).
//
//   header (little-endian)
//   0x00 magic   0x04 u16 header size (0x20, 0x2C extended)  0x06 u16 relocation header size (8)
//   0x08 u32 version (0)  0x0C u32 flags (0)
//   0x10 u32 code size  0x14 u32 rodata size  0x18 u32 data size (BSS included)  0x1C u32 BSS size
//   extended: 0x20 u32 SMDH offset  0x24 u32 SMDH size  0x28 u32 RomFS offset
//
// Then one relocation header per segment (code, rodata, data): u32 absolute count, u32 relative
// count; the code and rodata segments and the data segment without its BSS; then per segment its
// absolute entries followed by its relative entries. An entry is u16 words to skip, u16 words to
// patch, walking the segment from its start a word at a time.
//
// The file's addresses are flat: code from 0, rodata from the code size, data from the code and
// rodata sizes together. A patched word holds a flat address; the loader makes an absolute word
// the loaded address of it, and a relative word that address minus the word's own.
#pragma once

#include <cstdint>

namespace quill::homebrew {

constexpr uint32_t kMagic = 0x58534433;  // the format's magic number, at the file's start
constexpr uint16_t kHeaderSize = 0x20;
constexpr uint16_t kExtendedHeaderSize = 0x2C;
constexpr uint16_t kRelocHeaderSize = 8;
constexpr uint32_t kPageSize = 0x1000;
constexpr uint32_t kSmdhSize = 0x36C0;

struct Header {
  uint32_t magic;
  uint16_t headerSize;
  uint16_t relocHeaderSize;
  uint32_t version;
  uint32_t flags;
  uint32_t codeSize;
  uint32_t rodataSize;
  uint32_t dataSize;  // BSS included
  uint32_t bssSize;
  // Extended header.
  uint32_t smdhOffset;
  uint32_t smdhSize;
  uint32_t romfsOffset;
};
static_assert(sizeof(Header) == kExtendedHeaderSize);

struct RelocHeader {
  uint32_t absolute;
  uint32_t relative;
};

struct RelocEntry {
  uint16_t skip;
  uint16_t patch;
};

enum Segment { kCode, kRodata, kData, kSegments };

}  // namespace quill::homebrew
