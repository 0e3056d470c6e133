// The ARM runner's reading of a console executable: the parameter block as the build lays it
// out, and the files it refuses, each with the reason it gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "sim/arm/elf_image.h"

namespace quill::sim::arm {
namespace {

std::vector<uint8_t> spineBytes() {
  std::ifstream in(QUILL_SPINE_ELF, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ElfImageTest : public testing::Test {
 public:
  void SetUp() override {
    bytes_ = spineBytes();
    if (bytes_.empty()) {
      if (std::getenv("QUILL_REQUIRE_ARM")) FAIL() << QUILL_SPINE_ELF " is missing";
      GTEST_SKIP() << "the arm build is absent (" QUILL_SPINE_ELF ")";
    }
  }
  uint32_t word(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, bytes_.data() + offset, 4);
    return v;
  }
  void setWord(size_t offset, uint32_t v) { std::memcpy(bytes_.data() + offset, &v, 4); }
  // The file offset of the first loadable segment's program header.
  size_t firstLoadHeader() const {
    const uint32_t table = word(28);
    for (size_t i = 0;; ++i) {
      const size_t at = table + i * 32;
      if (word(at) == 1) return at;  // PT_LOAD
    }
  }

  std::vector<uint8_t> bytes_;
};

TEST_F(ElfImageTest, ParameterBlockIsTheBranchTheMagicAndTheDefaults) {
  std::string error;
  const auto image = parseElfImage(bytes_.data(), bytes_.size(), "spine.elf", error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->entry, 0x00100000u);
  const Segment& first = image->segments.front();
  ASSERT_EQ(first.address, 0x00100000u);
  uint32_t block[8];
  std::memcpy(block, first.bytes.data(), sizeof block);
  // b startup: condition "always", branch opcode, a forward offset past the 32 bytes.
  EXPECT_EQ(block[0] >> 24, 0xEAu);
  EXPECT_GE(block[0] & 0x00FFFFFFu, (32u - 8u) / 4u);
  EXPECT_EQ(std::memcmp(&block[1], "_prm", 4), 0);
  const uint32_t defaults[6] = {0, 0x300, 0x01800000, 0x02000000, 0, 0};
  EXPECT_EQ(std::memcmp(&block[2], defaults, sizeof defaults), 0);
  EXPECT_TRUE(image->exitSequence);
}

TEST_F(ElfImageTest, RefusesWhatIsNotAConsoleExecutable) {
  const size_t load = firstLoadHeader();
  const uint32_t blockOffset = word(load + 4);
  const struct {
    const char* name;
    std::function<void(ElfImageTest&)> damage;
    const char* reason;
  } cases[] = {
      {"truncated", [](ElfImageTest& t) { t.bytes_.resize(20); }, "not an ELF file"},
      {"x86-64 machine",
       [](ElfImageTest& t) {
         t.bytes_[18] = 62;
         t.bytes_[19] = 0;
       },
       "not a 32-bit little-endian ARM file"},
      {"shared object", [](ElfImageTest& t) { t.bytes_[16] = 3; },
       "not an executable (ELF type 3)"},
      {"entry past the block", [](ElfImageTest& t) { t.setWord(24, 0x00100020); },
       "not linked at 0x00100000 with its entry at its first byte"},
      {"no magic", [blockOffset](ElfImageTest& t) { t.bytes_[blockOffset + 4] = 'X'; },
       "no parameter block (\"_prm\") at 0x00100000"},
      {"segment in the heap", [load](ElfImageTest& t) { t.setWord(load + 8, 0x08000000); },
       "a segment lies outside 0x00100000..0x08000000"},
      {"segment past the file's end", [load](ElfImageTest& t) { t.setWord(load + 16, 0x7FFFFFFF); },
       "a segment lies outside the file"},
      {"code that may not run", [load](ElfImageTest& t) { t.setWord(load + 24, 4 /* PF_R */); },
       "the segment at 0x00100000, where the entry is, is not executable"},
  };
  const std::vector<uint8_t> intact = bytes_;
  for (const auto& c : cases) {
    bytes_ = intact;
    c.damage(*this);
    std::string error;
    EXPECT_FALSE(parseElfImage(bytes_.data(), bytes_.size(), "app.elf", error)) << c.name;
    EXPECT_EQ(error, std::string("app.elf: ") + c.reason) << c.name;
  }
}

// What the runner is named as the app is read only when it is a regular file of a sane size:
// never a directory, a device that never ends, or nothing at all.
TEST(ElfFile, OnlyARegularFileIsRead) {
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"/", "/: not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {"/no/such/app.elf", "/no/such/app.elf: cannot read the file: No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(readElfImage(c.path, error)) << c.path;
    EXPECT_EQ(error, c.reason);
  }
}

}  // namespace
}  // namespace quill::sim::arm
