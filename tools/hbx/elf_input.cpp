#include "tools/hbx/elf_input.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace quill::tool {

namespace {

using homebrew::kPageSize;

constexpr uint32_t kImageBase = 0x00100000;
constexpr char kRomfsSection[] = ".quill.romfs";

// What the loader does with a word that a relocation of each type wrote. Branches and literal
// loads are distances inside the code, which moves as one piece; TLS offsets do not depend on
// where the image is. Absolute values split over two instructions cannot be expressed.
enum class Kind { kIgnore, kAbsolute, kRelative, kRefused };

// ARM relocation types (ELF for the ARM Architecture, table 4-8).
enum ArmRelocation : uint32_t {
  kNone = 0,
  kPc24 = 1,
  kAbs32 = 2,
  kRel32 = 3,
  kLdrPcG0 = 4,
  kThmCall = 10,
  kThmPc8 = 11,
  kCall = 28,
  kJump24 = 29,
  kThmJump24 = 30,
  kTarget1 = 38,
  kV4bx = 40,
  kTarget2 = 41,
  kPrel31 = 42,
  kThmJump19 = 51,
  kThmPc12 = 54,
  kAluPcG0Nc = 57,
  kAluPcG0 = 58,
  kThmJump11 = 102,
  kThmJump8 = 103,
  kTlsLdo32 = 106,
  kTlsLe32 = 108,
};

Kind kindOf(uint32_t type) {
  switch (type) {
    case kAbs32:
    case kTarget1:  // .init_array and .fini_array entries, absolute on this target
      return Kind::kAbsolute;
    case kRel32:
    case kTarget2:  // exception tables' type references, relative on this target
      return Kind::kRelative;
    // The unwinding tables' 31-bit distances from the read-only data to the code: the loader's
    // relative words are 32 bits and would set the top bit, which marks a compact entry in
    // .ARM.extab. They stay as linked, which holds while the read-only data follows the code
    // as the console's loader places it (the linker also rewrites .ARM.exidx after placing
    // the relocations it keeps for it, so those would not match the table anyway).
    case kPrel31:
    case kNone:
    case kV4bx:
    case kPc24:
    case kCall:
    case kJump24:
    case kThmCall:
    case kThmJump24:
    case kThmJump19:
    case kThmJump11:
    case kThmJump8:
    case kThmPc8:
    case kThmPc12:
    case kLdrPcG0:
    case kAluPcG0Nc:
    case kAluPcG0:
    case kTlsLe32:
    case kTlsLdo32:
      return Kind::kIgnore;
    default:
      return Kind::kRefused;
  }
}

class Reader {
 public:
  Reader(const std::vector<uint8_t>& file, std::string& error) : file_(file), error_(error) {}

  std::optional<ElfInput> read() {
    if (file_.size() < sizeof(Elf32_Ehdr)) return fail("not an ELF file");
    std::memcpy(&eh_, file_.data(), sizeof eh_);
    if (std::memcmp(eh_.e_ident, ELFMAG, SELFMAG) != 0) return fail("not an ELF file");
    if (eh_.e_ident[EI_CLASS] != ELFCLASS32 || eh_.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh_.e_machine != EM_ARM || eh_.e_type != ET_EXEC) {
      return fail("not a 32-bit little-endian ARM executable");
    }
    if (!readSections() || !readSegments() || !checkLayout() || !readRelocations())
      return std::nullopt;
    for (InputSegment& s : out_.segments) {
      std::sort(s.absolute.begin(), s.absolute.end());
      std::sort(s.relative.begin(), s.relative.end());
    }
    return std::move(out_);
  }

 private:
  std::nullopt_t fail(const std::string& why) {
    error_ = why;
    return std::nullopt;
  }

  bool inFile(uint64_t offset, uint64_t size) const {
    return offset <= file_.size() && size <= file_.size() - offset;
  }

  template <typename T>
  bool table(uint32_t offset, uint32_t count, uint32_t entrySize, std::vector<T>& out) {
    if (count != 0 && entrySize != sizeof(T)) return false;
    if (!inFile(offset, uint64_t{count} * sizeof(T))) return false;
    out.resize(count);
    if (count != 0) std::memcpy(out.data(), file_.data() + offset, count * sizeof(T));
    return true;
  }

  bool readSections() {
    if (!table(eh_.e_shoff, eh_.e_shnum, eh_.e_shentsize, sections_) ||
        eh_.e_shstrndx >= sections_.size())
      return fail("unreadable section headers"), false;
    const Elf32_Shdr& names = sections_[eh_.e_shstrndx];
    for (const Elf32_Shdr& sh : sections_) {
      if (sh.sh_name >= names.sh_size || !inFile(names.sh_offset, names.sh_size)) continue;
      const char* name = reinterpret_cast<const char*>(file_.data() + names.sh_offset + sh.sh_name);
      const size_t room = names.sh_size - sh.sh_name;
      if (strnlen(name, room) == room || std::strcmp(name, kRomfsSection) != 0) continue;
      if (!inFile(sh.sh_offset, sh.sh_size))
        return fail("the RomFS section lies outside the file"), false;
      out_.romfs.assign(file_.begin() + sh.sh_offset, file_.begin() + sh.sh_offset + sh.sh_size);
    }
    return true;
  }

  bool readSegments() {
    std::vector<Elf32_Phdr> headers;
    if (!table(eh_.e_phoff, eh_.e_phnum, eh_.e_phentsize, headers))
      return fail("unreadable program headers"), false;
    for (const Elf32_Phdr& ph : headers) {
      if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
      const int which = (ph.p_flags & PF_X)   ? homebrew::kCode
                        : (ph.p_flags & PF_W) ? homebrew::kData
                                              : homebrew::kRodata;
      InputSegment& s = out_.segments[which];
      if (s.memorySize != 0) return fail("more than one segment of a kind"), false;
      if (ph.p_filesz > ph.p_memsz || !inFile(ph.p_offset, ph.p_filesz))
        return fail("a segment lies outside the file"), false;
      s.address = ph.p_vaddr;
      s.memorySize = ph.p_memsz;
      s.bytes.assign(file_.begin() + ph.p_offset, file_.begin() + ph.p_offset + ph.p_filesz);
    }
    return true;
  }

  static uint32_t pageUp(uint32_t n) { return (n + kPageSize - 1) & ~(kPageSize - 1); }

  // The flat addresses of the file are the link's less the base only when the segments follow
  // each other page by page from the base, as the runtime's linker script lays them out.
  bool checkLayout() {
    InputSegment* code = &out_.segments[homebrew::kCode];
    if (code->address != kImageBase || eh_.e_entry != kImageBase)
      return fail("not linked at 0x00100000 with its entry at its first byte"), false;
    uint32_t next = kImageBase;
    for (InputSegment& s : out_.segments) {
      if (s.memorySize == 0) s.address = next;
      if (s.address != next)
        return fail("the segments do not follow each other page by page from 0x00100000"), false;
      next = s.address + pageUp(s.memorySize);
    }
    imageEnd_ = next;
    return true;
  }

  // The segment holding `address`, or -1; an address at the very end of the image belongs to
  // the data (the end of the BSS, say).
  int segmentOf(uint32_t address) const {
    for (int i = 0; i < homebrew::kSegments; ++i) {
      const InputSegment& s = out_.segments[i];
      if (address >= s.address && address - s.address < pageUp(s.memorySize)) return i;
    }
    return address == imageEnd_ ? homebrew::kData : -1;
  }

  bool readRelocations() {
    std::set<uint32_t> seen;
    for (const Elf32_Shdr& sh : sections_) {
      if (sh.sh_type == SHT_RELA) return fail("RELA relocations are not expected on ARM"), false;
      if (sh.sh_type != SHT_REL || sh.sh_info >= sections_.size() ||
          !(sections_[sh.sh_info].sh_flags & SHF_ALLOC))
        continue;
      std::vector<Elf32_Rel> rels;
      std::vector<Elf32_Sym> symbols;
      if (sh.sh_link >= sections_.size() ||
          !table(sh.sh_offset, sh.sh_size / sizeof(Elf32_Rel), sh.sh_entsize, rels) ||
          !table(sections_[sh.sh_link].sh_offset, sections_[sh.sh_link].sh_size / sizeof(Elf32_Sym),
                 sections_[sh.sh_link].sh_entsize, symbols))
        return fail("unreadable relocation section"), false;
      for (const Elf32_Rel& rel : rels) {
        const uint32_t symbol = ELF32_R_SYM(rel.r_info);
        if (symbol >= symbols.size()) return fail("a relocation names no symbol"), false;
        // A weak symbol left undefined is 0 and an absolute one means no place: neither moves.
        const uint16_t section = symbols[symbol].st_shndx;
        const bool moves = section != SHN_UNDEF && section != SHN_ABS;
        if (!apply(rel.r_offset, ELF32_R_TYPE(rel.r_info), moves, seen)) return false;
      }
    }
    return true;
  }

  bool apply(uint32_t site, uint32_t type, bool moves, std::set<uint32_t>& seen) {
    const Kind kind = kindOf(type);
    if (kind == Kind::kIgnore) return true;
    const std::string where = " at 0x" + hex(site);
    if (kind == Kind::kRefused)
      return fail("relocation type " + std::to_string(type) + where +
                  " cannot be expressed in a .hbx (build without -fPIC and movw/movt)"),
             false;
    if (!moves) return true;
    const int at = segmentOf(site);
    if (at < 0) return fail("a relocation" + where + " lies outside the image"), false;
    InputSegment& s = out_.segments[at];
    const uint32_t offset = site - s.address;
    if (offset % 4 != 0 || offset + 4 > s.bytes.size())
      return fail("a relocated word" + where + " is unaligned or in the BSS"), false;
    uint32_t word;
    std::memcpy(&word, s.bytes.data() + offset, 4);
    uint32_t target = word;
    if (kind == Kind::kRelative) target = site + word;
    const int to = segmentOf(target & ~1u);
    if (to < 0) return fail("a relocation" + where + " points outside the image"), false;
    // A distance within one segment stays as it is wherever the segment goes.
    if (kind != Kind::kAbsolute && to == at) return true;
    if (!seen.insert(site).second) return fail("two relocations of the word" + where), false;
    const uint32_t flat = target - kImageBase;
    std::memcpy(s.bytes.data() + offset, &flat, 4);
    (kind == Kind::kAbsolute ? s.absolute : s.relative).push_back(offset);
    return true;
  }

  static std::string hex(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
  }

  const std::vector<uint8_t>& file_;
  std::string& error_;
  Elf32_Ehdr eh_{};
  std::vector<Elf32_Shdr> sections_;
  ElfInput out_;
  uint32_t imageEnd_ = 0;
};

}  // namespace

std::optional<ElfInput> readElfInput(const std::vector<uint8_t>& file, std::string& error) {
  return Reader(file, error).read();
}

}  // namespace quill::tool
