// Throws arbitrary files at the runner's .hbx loader, in the console loader's layout and the
// tests' two others. Whatever the file, it is refused with a reason or loaded as an image the
// runner can map: segments in address order, page-aligned, apart, within 0x00100000..0x08000000,
// holding no more bytes than their size, with the entry at the code's start.
#include <cstdint>
#include <cstdlib>

#include "sim/arm/homebrew_image.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quill::sim::arm;
  const HomebrewLayout layouts[] = {{}, {kImageBase, 0x1000}, {kImageBase + 0x1000, 0}};
  for (const HomebrewLayout& layout : layouts) {
    std::string error;
    const auto file = parseHomebrew(data, size, layout, error);
    if (!file) {
      require(!error.empty());
      continue;
    }
    const auto& segments = file->image.segments;
    require(!segments.empty() && file->image.entry == layout.base &&
            segments.front().address == layout.base);
    uint64_t previousEnd = layout.base;
    for (const Segment& s : segments) {
      require(s.address % 0x1000 == 0 && s.memorySize % 0x1000 == 0);
      require(s.address >= previousEnd && s.bytes.size() <= s.memorySize);
      previousEnd = uint64_t{s.address} + s.memorySize;
      require(previousEnd <= kImageLimit);
    }
    require(file->romfsOffset <= size);
  }
  return 0;
}
