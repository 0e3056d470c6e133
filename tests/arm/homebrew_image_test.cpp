// The runner's .hbx loader: segments placed where the layout says with every relocated word
// rewritten for that place, and each kind of malformed file refused with its reason.
#include "sim/arm/homebrew_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "sim/kernel/guest_memory.h"

namespace quill::sim::arm {
namespace {

using homebrew::kPageSize;

// A file of one page each of code, rodata and data (half of it BSS), with the parameter
// block's magic, an absolute word in the code pointing at the data, a relative word in the
// rodata pointing at the code, and metadata and a RomFS after the relocations.
struct Fixture {
  static constexpr uint32_t kAbsoluteAt = 0x40;   // in the code
  static constexpr uint32_t kRelativeAt = 0x100;  // in the rodata
  // What the two words hold before loading: offsets into an image whose segments follow one
  // another with no gap. The layout may put a gap between them, so the loader has to find the
  // segment from the offset and cannot just add the base.
  static constexpr uint32_t kDataTarget = 2 * kPageSize + 0x10;
  static constexpr uint32_t kCodeTarget = 0x20;

  std::vector<uint8_t> bytes;

  Fixture() {
    // The data size counts the BSS, so a page with half of it BSS leaves half a page in the file.
    // The last three fields stay 0 until the parts they describe have been appended.
    homebrew::Header h{homebrew::kMagic,
                       homebrew::kExtendedHeaderSize,
                       8,
                       0,
                       0,
                       kPageSize,
                       kPageSize,
                       kPageSize,
                       kPageSize / 2,
                       0,
                       0,
                       0};
    put(h);
    // One pair of counts per segment, in the order code, rodata, data: absolute entries first,
    // relative ones second.
    put(homebrew::RelocHeader{1, 0});
    put(homebrew::RelocHeader{0, 1});
    put(homebrew::RelocHeader{0, 0});
    std::vector<uint8_t> code(kPageSize), rodata(kPageSize), data(kPageSize / 2);
    std::memcpy(code.data() + 4, "_prm", 4);
    std::memcpy(code.data() + kAbsoluteAt, &kDataTarget, 4);
    std::memcpy(rodata.data() + kRelativeAt, &kCodeTarget, 4);
    for (auto* s : {&code, &rodata, &data}) bytes.insert(bytes.end(), s->begin(), s->end());
    // An entry is a number of words to skip and then a number to patch, so byte offset 0x40
    // becomes 16. Entries stand in the order of the pairs above, the code's before the rodata's.
    put(homebrew::RelocEntry{kAbsoluteAt / 4, 1});
    put(homebrew::RelocEntry{kRelativeAt / 4, 1});
    // The offset is the size before the append, so this must come before the insert. header() is
    // asked for anew at each use, because growing the vector may move its storage.
    header().smdhOffset = static_cast<uint32_t>(bytes.size());
    header().smdhSize = homebrew::kSmdhSize;
    std::vector<uint8_t> smdh(homebrew::kSmdhSize);
    std::memcpy(smdh.data(), "SMDH", 4);
    bytes.insert(bytes.end(), smdh.begin(), smdh.end());
    header().romfsOffset = static_cast<uint32_t>(bytes.size());
    bytes.resize(bytes.size() + 0x40);
  }

  template <typename T>
  void put(const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
  }
  homebrew::Header& header() { return *reinterpret_cast<homebrew::Header*>(bytes.data()); }
  // 0x2C bytes of header, three count pairs of 8 bytes, two full pages and the half page of data;
  // the BSS takes no room in the file.
  uint32_t relocsAt() const { return 0x2C + 3 * 8 + 2 * kPageSize + kPageSize / 2; }
  std::optional<HomebrewFile> parse(const HomebrewLayout& layout, std::string& error) const {
    return parseHomebrew(bytes.data(), bytes.size(), layout, error);
  }
};

uint32_t wordAt(const Segment& s, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, s.bytes.data() + offset, 4);
  return v;
}

TEST(HomebrewImage, RelocatedForEveryLayout) {
  struct Case {
    const char* name;
    HomebrewLayout layout;
  } cases[] = {{"the loader's", {}},
               {"a page between segments", {kImageBase, kPageSize}},
               {"a page higher", {kImageBase + kPageSize, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // The fixture is a temporary and is gone after this statement, so the checks below rely on the
    // result holding its own bytes.
    const auto file = Fixture().parse(c.layout, error);
    ASSERT_TRUE(file) << error;
    const auto& segments = file->image.segments;
    ASSERT_EQ(segments.size(), 3u);
    const uint32_t step = kPageSize + c.layout.gap;
    // With a gap of one page the step is two pages, which puts the data four pages above the base
    // instead of two.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(segments[i].address, c.layout.base + i * step);
    EXPECT_EQ(file->image.entry, c.layout.base);
    EXPECT_EQ(segments[2].memorySize, kPageSize);
    EXPECT_EQ(segments[2].bytes.size(), kPageSize / 2);
    EXPECT_EQ(segments[0].perm, kPermRead | kPermExecute);
    EXPECT_EQ(segments[1].perm, kPermRead);
    EXPECT_EQ(segments[2].perm, kPermRead | kPermWrite);
    // The absolute word: the data's loaded address; the relative one: the code's, less its own.
    EXPECT_EQ(wordAt(segments[0], Fixture::kAbsoluteAt), segments[2].address + 0x10);
    // Unsigned arithmetic wraps here: with 4 KiB pages and no gap, 0x20 - 0x1100 gives 0xFFFFEF20,
    // a distance backwards.
    EXPECT_EQ(
        wordAt(segments[1], Fixture::kRelativeAt),
        segments[0].address + Fixture::kCodeTarget - (segments[1].address + Fixture::kRelativeAt));
    EXPECT_EQ(file->smdh.size(), homebrew::kSmdhSize);
    EXPECT_NE(file->romfsOffset, 0u);
  }
}

// Each case damages a fresh valid file and looks for its reason within the message. The huge data
// size tests the arithmetic: 0xFFFFF000 is whole pages, yet added to two pages of 4 KiB it wraps
// to 0x1000 in 32 bits, so a plain sum would look small enough.
TEST(HomebrewImage, MalformedFilesRefusedWithTheReason) {
  using Damage = std::function<void(Fixture&)>;
  struct Case {
    const char* name;
    Damage damage;
    const char* reason;
  } cases[] = {
      {"bad magic", [](Fixture& f) { f.bytes[0] = 'X'; }, "not the format's magic number"},
      {"shorter than a header", [](Fixture& f) { f.bytes.resize(12); }, "not the format's magic number"},
      {"odd header size", [](Fixture& f) { f.header().headerSize = 0x24; }, "header size 36"},
      {"segment not whole pages", [](Fixture& f) { f.header().rodataSize = 0x800; },
       "no whole number of pages"},
      {"no code", [](Fixture& f) { f.header().codeSize = 0; }, "no code"},
      {"huge segments", [](Fixture& f) { f.header().dataSize = 0xFFFFF000; }, "do not fit"},
      {"BSS beyond the data", [](Fixture& f) { f.header().bssSize = 2 * kPageSize; },
       "BSS is larger"},
      {"segments past the end", [](Fixture& f) { f.bytes.resize(0x2000); },
       "segments are past the end of the file"},
      {"relocations past the end",
       [](Fixture& f) {
         // Keeps the two 4-byte entries and cuts off the metadata and the RomFS, which the header
         // still names; the expected reason therefore needs the relocations to be checked first.
         f.bytes.resize(f.relocsAt() + 8);
         f.bytes[0x2C + 12] = 3;  // the rodata's relative entries: two more than the file holds
       },
       "relocations are past the end of the file"},
      {"relocation past its segment",
       [](Fixture& f) { std::memcpy(f.bytes.data() + f.relocsAt(), "\xff\x03\x02\x00", 4); },
       "past the end of its segment"},
      {"relocated word past the image",
       [](Fixture& f) {
         const uint32_t wild = 0x00400000;
         // 0x44 is where the code starts in the file: 0x2C of header and 24 bytes of count pairs.
         std::memcpy(f.bytes.data() + 0x44 + Fixture::kAbsoluteAt, &wild, 4);
       },
       "points past the image (0x00400000)"},
      {"metadata past the end", [](Fixture& f) { f.header().smdhOffset = 0xFFFFFF00; },
       "metadata (SMDH)"},
      {"metadata of another size", [](Fixture& f) { f.header().smdhSize = 0x100; },
       "metadata (SMDH)"},
      {"metadata without its magic", [](Fixture& f) { f.bytes[f.header().smdhOffset] = 0; },
       "metadata (SMDH)"},
      {"RomFS past the end", [](Fixture& f) { f.header().romfsOffset = 0x7FFFFFFF; },
       "RomFS is past the end"},
      {"no parameter block", [](Fixture& f) { f.bytes[0x44 + 4] = 0; }, "_prm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.damage(f);
    std::string error;
    EXPECT_FALSE(f.parse({}, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace quill::sim::arm
