/*
 * Builds the whole .hbx image in memory: header, relocation counts for each segment, code,
 * read-only data, data, relocation entries, metadata and RomFS. The relocation lists are encoded
 * twice, first for their counts and later for the entries, so both passes must keep the same
 * order: segment by segment, absolute before relative. Offsets become known as the output grows,
 * so the header is copied in last.
 */
#include "tools/hbx/homebrew_writer.h"

#include <algorithm>
#include <cstring>

namespace quill::tool {

namespace {

using homebrew::kPageSize;

uint32_t pageUp(uint32_t n) {
  return (n + kPageSize - 1) & ~(kPageSize - 1);
}

void appendBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  const size_t at = out.size();
  out.resize(at + size);
  if (size != 0) std::memcpy(out.data() + at, data, size);
}

template <typename T>
void append(std::vector<uint8_t>& out, const T& value) {
  appendBytes(out, &value, sizeof value);
}

}  // namespace

std::vector<homebrew::RelocEntry> relocEntries(const std::vector<uint32_t>& offsets) {
  std::vector<homebrew::RelocEntry> entries;
  uint32_t position = 0;  // in words
  for (size_t i = 0; i < offsets.size();) {
    // Offsets must be ascending without duplicates, or this unsigned subtraction wraps. Offsets 0,
    // 4, 12 give {0, 2}, then {1, 1}: word 2 is skipped and word 3 patched.
    uint32_t skip = offsets[i] / 4 - position;
    // A skip of 0x10000 becomes {0xFFFF, 0} followed by an entry skipping 1.
    for (; skip > 0xFFFF; skip -= 0xFFFF) entries.push_back({0xFFFF, 0});
    uint32_t run = 1;
    while (i + run < offsets.size() && offsets[i + run] / 4 == offsets[i] / 4 + run && run < 0xFFFF)
      ++run;
    entries.push_back({static_cast<uint16_t>(skip), static_cast<uint16_t>(run)});
    position = offsets[i] / 4 + run;
    i += run;
  }
  return entries;
}

std::vector<uint8_t> writeHomebrew(const ElfInput& input, const std::vector<uint8_t>& smdh,
                                   const std::vector<uint8_t>& romfs) {
  const auto& code = input.segments[homebrew::kCode];
  const auto& rodata = input.segments[homebrew::kRodata];
  const auto& data = input.segments[homebrew::kData];
  homebrew::Header h{};
  h.magic = homebrew::kMagic;
  h.headerSize = homebrew::kExtendedHeaderSize;
  h.relocHeaderSize = homebrew::kRelocHeaderSize;
  h.codeSize = pageUp(code.memorySize);
  h.rodataSize = pageUp(rodata.memorySize);
  h.dataSize = pageUp(data.memorySize);
  // Counts the page padding too: with 0x1000-byte pages, 0x1200 bytes in 0x1800 of memory give
  // 0x2000 - 0x1200 = 0xE00.
  h.bssSize = h.dataSize - static_cast<uint32_t>(data.bytes.size());

  std::vector<uint8_t> body;
  for (const InputSegment& s : input.segments) {
    append(body, homebrew::RelocHeader{static_cast<uint32_t>(relocEntries(s.absolute).size()),
                                       static_cast<uint32_t>(relocEntries(s.relative).size())});
  }
  // Code and rodata are whole pages in the file, so the flat addresses are the file's.
  for (const InputSegment* s : {&code, &rodata}) {
    appendBytes(body, s->bytes.data(), s->bytes.size());
    // The added bytes are zero, covering both page padding and any memory beyond the segment's
    // bytes.
    body.resize(body.size() + pageUp(s->memorySize) - s->bytes.size());
  }
  appendBytes(body, data.bytes.data(), data.bytes.size());
  for (const InputSegment& s : input.segments) {
    for (const auto* list : {&s.absolute, &s.relative})
      for (const homebrew::RelocEntry& e : relocEntries(*list)) append(body, e);
  }

  // Reserves the header's space, so out.size() is already a file offset below.
  std::vector<uint8_t> out(sizeof h);
  appendBytes(out, body.data(), body.size());
  h.smdhOffset = static_cast<uint32_t>(out.size());
  h.smdhSize = static_cast<uint32_t>(smdh.size());
  appendBytes(out, smdh.data(), smdh.size());
  // The RomFS starts on a 16-byte boundary, as its file data is aligned to 16 from its start.
  out.resize((out.size() + 15) & ~size_t{15});
  h.romfsOffset = romfs.empty() ? 0 : static_cast<uint32_t>(out.size());
  appendBytes(out, romfs.data(), romfs.size());
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

}  // namespace quill::tool
