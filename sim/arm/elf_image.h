// The console executable as the ARM runner loads it: its loadable segments, read from an ELF
// file and checked to be an ARM executable laid out as the loader expects (linked at
// 0x00100000 with its parameter block first).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::sim::arm {

constexpr uint32_t kImageBase = 0x00100000;
// The image must end below the application heap.
constexpr uint32_t kImageLimit = 0x08000000;

struct Segment {
  uint32_t address = 0;
  uint32_t memorySize = 0;     // the bytes past the file's are zero
  std::vector<uint8_t> bytes;  // what the file holds
  uint32_t perm = 0;           // kPermRead | kPermWrite | kPermExecute
};

struct ElfImage {
  std::string path;  // the file it was read from (its symbols name code in reports)
  uint32_t entry = 0;
  std::vector<Segment> segments;  // in address order, none sharing a page with another
  // Where the runtime's exit sequence starts, when the symbol table names it: the runner
  // notes the code the app ends with there, as the host build does.
  std::optional<uint32_t> exitSequence;
};

// Reads the whole of a regular file of at most 1 GiB; on failure says why in `error`.
bool readExecutableFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Reads and checks the file; on failure returns nothing and says why in `error`.
std::optional<ElfImage> readElfImage(const std::string& path, std::string& error);
// The same for an ELF image already in memory (`name` is used in messages).
std::optional<ElfImage> parseElfImage(const uint8_t* data, size_t size, const std::string& name,
                                      std::string& error);

}  // namespace quill::sim::arm
