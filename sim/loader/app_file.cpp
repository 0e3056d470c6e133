/*
 * Finds a RomFS image in an ELF executable and wraps it as a card file. The executable is read
 * whole into memory, its class byte picks the 32-bit or 64-bit structures, and the section is
 * looked up by name. Input that is unreadable, not ELF or inconsistent gives an empty image, and
 * then the run's options stay untouched.
 */
#include "sim/loader/app_file.h"

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/loader/homebrew_format.h"

namespace quill::sim {

namespace {

constexpr char kSection[] = ".quill.romfs";

template <typename Ehdr, typename Shdr>
std::vector<uint8_t> sectionOf(const std::vector<uint8_t>& file) {
  // Subtracting avoids the overflow that offset + size could hit: in a 100-byte file, offset 90
  // with size 20 fails because 20 exceeds the 10 bytes left.
  auto inFile = [&](uint64_t offset, uint64_t size) {
    return offset <= file.size() && size <= file.size() - offset;
  };
  Ehdr eh;
  if (!inFile(0, sizeof eh)) return {};
  // Headers are copied out because the byte buffer promises no alignment for them.
  std::memcpy(&eh, file.data(), sizeof eh);
  if (eh.e_shentsize != sizeof(Shdr) || !inFile(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Shdr)) ||
      eh.e_shstrndx >= eh.e_shnum)
    return {};
  std::vector<Shdr> sections(eh.e_shnum);
  std::memcpy(sections.data(), file.data() + eh.e_shoff, eh.e_shnum * sizeof(Shdr));
  const Shdr& names = sections[eh.e_shstrndx];
  if (!inFile(names.sh_offset, names.sh_size)) return {};
  for (const Shdr& sh : sections) {
    // The name must fit inside the name table before it is compared. A NOBITS section occupies no
    // file bytes, so there is nothing to extract.
    if (sh.sh_name + sizeof kSection > names.sh_size || sh.sh_type == SHT_NOBITS) continue;
    // sizeof counts the terminating NUL, so a longer name with the same beginning does not match.
    if (std::memcmp(file.data() + names.sh_offset + sh.sh_name, kSection, sizeof kSection) != 0)
      continue;
    if (!inFile(sh.sh_offset, sh.sh_size)) return {};
    return {file.begin() + sh.sh_offset, file.begin() + sh.sh_offset + sh.sh_size};
  }
  return {};
}

}  // namespace

// "/tmp/demo.elf" gives "sdmc:/3ds/demo.hbx"; only the last extension is dropped.
std::string cardPathOf(const std::string& path) {
  return "sdmc:/3ds/" + std::filesystem::path(path).stem().string() + ".hbx";
}

std::vector<uint8_t> attachedRomfs(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // The size check comes first, so that the magic and the class byte can be read.
  if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) return {};
  if (file[EI_CLASS] == ELFCLASS64) return sectionOf<Elf64_Ehdr, Elf64_Shdr>(file);
  return sectionOf<Elf32_Ehdr, Elf32_Shdr>(file);
}

void placeAttachedRomfs(const std::string& path, RunOptions& options) {
  const std::vector<uint8_t> romfs = attachedRomfs(path);
  if (romfs.empty()) return;
  // Zeroed, so all segment sizes and the SMDH fields stay 0.
  homebrew::Header h{};
  h.magic = homebrew::kMagic;
  h.headerSize = homebrew::kExtendedHeaderSize;
  h.relocHeaderSize = homebrew::kRelocHeaderSize;
  h.romfsOffset = 0x30;  // the header, up to a 16-byte boundary
  std::vector<uint8_t> file(h.romfsOffset);
  std::memcpy(file.data(), &h, sizeof h);
  file.insert(file.end(), romfs.begin(), romfs.end());
  const size_t header = h.romfsOffset;
  options.cardFiles.push_back({cardPathOf(path), std::move(file), header});
}

}  // namespace quill::sim
