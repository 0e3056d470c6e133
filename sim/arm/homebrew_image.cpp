/*
 * Turns the bytes of a .hbx into placed and relocated segments, or refuses the file with a reason.
 * parseHomebrew makes a Reader for a single pass whose steps depend on their order: the header
 * gives the sizes, the segments then get addresses and bytes, relocation rewrites words in those
 * bytes, and last the metadata is read and the segments move into the result. A running file
 * offset is handed from step to step, so each part is looked for where the one before it ended.
 * The first step that fails stops the rest.
 */
#include "sim/arm/homebrew_image.h"

#include <cstring>

#include "sim/kernel/guest_memory.h"
#include "sim/loader/param_block.h"

namespace quill::sim::arm {

namespace {

using homebrew::kPageSize;

// Good for one read(), which moves the result out. The file's bytes, the layout and the error
// string are borrowed and must outlive it.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size, const HomebrewLayout& layout, std::string& error)
      : data_(data), size_(size), layout_(layout), error_(error) {}

  std::optional<HomebrewFile> read() {
    if (!header() || !placeSegments() || !relocate() || !metadata()) return std::nullopt;
    out_.fileSize = size_;
    return std::move(out_);
  }

 private:
  std::nullopt_t fail(const std::string& why) {
    error_ = why;
    return std::nullopt;
  }

  // Bytes [at, at + n) of the file, or false when they are not all in it.
  bool take(uint64_t at, uint64_t n, void* out) const {
    // Subtracting after the first test avoids a sum that could wrap: with size 100 and `at` 96, n
    // = 8 is refused because 8 > 4.
    if (at > size_ || n > size_ - at) return false;
    // An empty vector may give a null `out`, which memcpy must not get even for zero bytes.
    if (n != 0) std::memcpy(out, data_ + at, n);
    return true;
  }

  bool header() {
    homebrew::Header& h = out_.header;
    if (!take(0, homebrew::kHeaderSize, &h) || h.magic != homebrew::kMagic)
      return fail("not a .hbx (not the format's magic number)"), false;
    if (h.headerSize != homebrew::kHeaderSize && h.headerSize != homebrew::kExtendedHeaderSize)
      return fail("header size " + std::to_string(h.headerSize) + " (0x20 or 0x2c expected)"),
             false;
    // Read again from offset 0, now whole, once the size field says the extra fields exist; until
    // then they keep their initial values.
    if (h.headerSize == homebrew::kExtendedHeaderSize && !take(0, sizeof h, &h))
      return fail("the extended header is past the end of the file"), false;
    if (h.relocHeaderSize < sizeof(homebrew::RelocHeader))
      return fail("relocation header size " + std::to_string(h.relocHeaderSize)), false;
    const uint32_t sizes[] = {h.codeSize, h.rodataSize, h.dataSize};
    // 64 bits, so the sum of three 32-bit sizes cannot wrap and slip under the limit.
    uint64_t total = 0;
    for (uint32_t s : sizes) {
      if (s % kPageSize != 0) return fail("a segment is no whole number of pages"), false;
      total += s;
    }
    if (h.codeSize < kPageSize) return fail("no code"), false;
    if (h.bssSize > h.dataSize) return fail("the BSS is larger than the data segment"), false;
    // Room for the gaps a test layout puts between the segments too.
    if (total + 3 * uint64_t{layout_.gap} > kImageLimit - layout_.base)
      return fail("the segments (" + std::to_string(total) + " bytes) do not fit below 0x08000000"),
             false;
    uint64_t at = h.headerSize;
    for (homebrew::RelocHeader& r : relocs_) {
      if (!take(at, sizeof r, &r))
        return fail("the relocation headers are past the end of the file"), false;
      // Steps by the size the file gives, so the extra bytes of a longer relocation header are
      // skipped.
      at += h.relocHeaderSize;
    }
    segmentsAt_ = at;
    return true;
  }

  bool placeSegments() {
    const homebrew::Header& h = out_.header;
    const uint32_t sizes[] = {h.codeSize, h.rodataSize, h.dataSize};
    // The BSS takes memory but no file bytes: data of 0x3000 with a BSS of 0x1000 stores 0x2000.
    // header() has already refused a BSS that would make this wrap.
    const uint32_t inFile[] = {h.codeSize, h.rodataSize, h.dataSize - h.bssSize};
    const uint32_t perms[] = {kPermRead | kPermExecute, kPermRead, kPermRead | kPermWrite};
    uint64_t at = segmentsAt_;
    uint32_t address = layout_.base;
    for (int i = 0; i < homebrew::kSegments; ++i) {
      Segment& s = segments_[i];
      s.address = address;
      s.memorySize = sizes[i];
      s.perm = perms[i];
      // Checked before the bytes are allocated: the sizes come from the file.
      if (at > size_ || inFile[i] > size_ - at)
        return fail("the segments are past the end of the file"), false;
      s.bytes.resize(inFile[i]);
      take(at, inFile[i], s.bytes.data());
      at += inFile[i];
      address += sizes[i] + (sizes[i] != 0 ? layout_.gap : 0);
    }
    relocsAt_ = at;
    return true;
  }

  // The loaded address of flat address `flat`; false when it is past the image's end (which
  // itself belongs to the data, as the end of the BSS).
  bool loaded(uint32_t flat, uint32_t& out) const {
    uint32_t start = 0;
    for (int i = 0; i < homebrew::kSegments; ++i) {
      const Segment& s = segments_[i];
      const bool last = i == homebrew::kData;
      // Flat addresses count through the segments as if packed from 0. With code of 0x1000 and
      // rodata of 0x2000, flat 0x1800 misses the code and lies 0x800 into the rodata. `start` only
      // passes sizes that `flat` has reached, so the subtraction cannot wrap.
      if (flat - start < s.memorySize || (last && flat - start == s.memorySize)) {
        out = s.address + (flat - start);
        return true;
      }
      start += s.memorySize;
    }
    return false;
  }

  bool relocate() {
    uint64_t at = relocsAt_;
    for (int i = 0; i < homebrew::kSegments; ++i) {
      Segment& s = segments_[i];
      // Each segment's absolute list comes before its relative one, and `at` runs on through all
      // the lists.
      for (const bool relative : {false, true}) {
        const uint32_t count = relative ? relocs_[i].relative : relocs_[i].absolute;
        uint64_t word = 0;
        for (uint32_t e = 0; e < count; ++e, at += sizeof(homebrew::RelocEntry)) {
          homebrew::RelocEntry entry;
          if (!take(at, sizeof entry, &entry))
            return fail("the relocations are past the end of the file"), false;
          // Skips count words from the end of the previous patch: entries (skip 2, patch 1) and
          // (skip 1, patch 1) change offsets 8 and 16.
          word += entry.skip;
          // Measured against the stored bytes, not the memory size, so a patch in the BSS is
          // refused.
          if ((word + entry.patch) * 4 > s.bytes.size())
            return fail("a relocation is past the end of its segment"), false;
          for (uint32_t k = 0; k < entry.patch; ++k, ++word)
            if (!patch(s, static_cast<uint32_t>(word * 4), relative)) return false;
        }
      }
    }
    return true;
  }

  bool patch(Segment& s, uint32_t offset, bool relative) {
    uint32_t flat;
    std::memcpy(&flat, s.bytes.data() + offset, 4);
    uint32_t address;
    if (!loaded(flat, address))
      return fail("a relocated word points past the image (0x" + hex(flat) + ")"), false;
    // A backward distance wraps to its two's complement: a word at 0x102000 pointing to 0x101000
    // becomes 0xFFFFF000.
    const uint32_t value = relative ? address - (s.address + offset) : address;
    std::memcpy(s.bytes.data() + offset, &value, 4);
    return true;
  }

  bool metadata() {
    const homebrew::Header& h = out_.header;
    if (h.headerSize == homebrew::kExtendedHeaderSize) {
      if (h.smdhSize != 0) {
        // The size is checked before anything is allocated for it.
        if (h.smdhSize == homebrew::kSmdhSize) out_.smdh.resize(h.smdhSize);
        // The size test must stay first: it keeps the copy and the compare from running on an
        // empty buffer.
        if (h.smdhSize != homebrew::kSmdhSize ||
            !take(h.smdhOffset, h.smdhSize, out_.smdh.data()) ||
            std::memcmp(out_.smdh.data(), "SMDH", 4) != 0)
          return fail("the metadata (SMDH) is malformed or past the end of the file"), false;
      }
      if (h.romfsOffset > size_) return fail("the RomFS is past the end of the file"), false;
      out_.romfsOffset = h.romfsOffset;
    }
    uint32_t magic = 0;
    // header() required at least a page of code, so these bytes exist. This must come before the
    // segments are moved out below.
    std::memcpy(&magic, segments_[homebrew::kCode].bytes.data() + 4, 4);
    if (magic != kParamBlockMagic)
      return fail("no parameter block (\"_prm\") at the code's start"), false;
    out_.image.entry = layout_.base;
    // Empty segments are dropped, so an index into the result need not match the segment numbers
    // used here.
    for (Segment& s : segments_)
      if (s.memorySize != 0) out_.image.segments.push_back(std::move(s));
    return true;
  }

  static std::string hex(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
  }

  const uint8_t* data_;
  size_t size_;
  const HomebrewLayout& layout_;
  std::string& error_;
  HomebrewFile out_;
  homebrew::RelocHeader relocs_[homebrew::kSegments]{};
  Segment segments_[homebrew::kSegments];
  uint64_t segmentsAt_ = 0, relocsAt_ = 0;
};

}  // namespace

bool looksLikeHomebrew(const uint8_t* data, size_t size) {
  uint32_t magic = 0;
  // Shorter input leaves the zero in place instead of reading past the end.
  if (size >= 4) std::memcpy(&magic, data, 4);
  return magic == homebrew::kMagic;
}

std::optional<HomebrewFile> parseHomebrew(const uint8_t* data, size_t size,
                                          const HomebrewLayout& layout, std::string& error) {
  return Reader(data, size, layout, error).read();
}

}  // namespace quill::sim::arm
