/*
 * Turns the bytes of an ELF file into an ElfImage, or into a message saying why the file is
 * refused. A path goes through readExecutableFile, which loads the whole file, and then through
 * parseElfImage, which hands the buffer to a Reader. The Reader checks the header, copies the
 * loadable segments in address order, and only then checks the layout, since that check compares
 * neighbours. The exit symbol is looked up last and may be missing without failing the load.
 */
#include "sim/arm/elf_image.h"

#include <gelf.h>
#include <libelf.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "sim/kernel/address_map.h"
#include "sim/kernel/guest_memory.h"
#include "sim/loader/param_block.h"

namespace quill::sim::arm {

namespace {

// Works as a mask only while the page size is a power of two.
constexpr uint32_t kPageMask = addr::kPageSize - 1;

struct ElfCloser {
  void operator()(Elf* e) const { elf_end(e); }
};

uint32_t permOf(uint32_t flags) {
  return ((flags & PF_R) ? uint32_t{kPermRead} : 0u) |
         ((flags & PF_W) ? uint32_t{kPermWrite} : 0u) |
         ((flags & PF_X) ? uint32_t{kPermExecute} : 0u);
}

uint64_t pageDown(uint64_t a) {
  return a & ~uint64_t{kPageMask};
}
// Works in 64 bits, so rounding up the end of a 32-bit segment cannot wrap to zero.
uint64_t pageUp(uint64_t a) {
  return (a + kPageMask) & ~uint64_t{kPageMask};
}

// Keeps references to the name and the error text, so both must outlive it.
class Reader {
 public:
  Reader(const std::string& name, std::string& error) : name_(name), error_(error) {}

  std::optional<ElfImage> read(const uint8_t* data, size_t size) {
    // libelf requires this call before it will open anything.
    elf_version(EV_CURRENT);
    // libelf reads from the buffer and writes nothing back to it.
    std::unique_ptr<Elf, ElfCloser> elf(
        elf_memory(const_cast<char*>(reinterpret_cast<const char*>(data)), size));
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) return fail("not an ELF file");
    GElf_Ehdr eh;
    if (!gelf_getehdr(elf.get(), &eh)) return fail("unreadable ELF header");
    // ELFCLASS32 also ensures that the entry and segment addresses, which gelf widens to 64 bits,
    // fit the uint32_t casts below.
    if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh.e_machine != EM_ARM) {
      return fail("not a 32-bit little-endian ARM file");
    }
    if (eh.e_type != ET_EXEC)
      return fail("not an executable (ELF type " + std::to_string(eh.e_type) + ")");
    ElfImage image;
    image.entry = static_cast<uint32_t>(eh.e_entry);
    if (!readSegments(elf.get(), data, size, image)) return std::nullopt;
    if (!checkLayout(image)) return std::nullopt;
    // A stripped file leaves this empty and still loads.
    image.exitSequence = findSymbol(elf.get(), "__vexo_exit");
    return image;
  }

 private:
  // Returns nullopt so that read() can return the call directly; the bool checks discard it with a
  // comma and give false.
  std::nullopt_t fail(const std::string& why) {
    error_ = name_ + ": " + why;
    return std::nullopt;
  }

  bool readSegments(Elf* elf, const uint8_t* data, size_t size, ElfImage& image) {
    size_t count = 0;
    if (elf_getphdrnum(elf, &count) != 0) return fail("unreadable program headers"), false;
    for (size_t i = 0; i < count; ++i) {
      GElf_Phdr ph;
      if (!gelf_getphdr(elf, static_cast<int>(i), &ph))
        return fail("unreadable program header"), false;
      if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
      // Subtracting only after the offset is known to be within the file avoids an overflowing
      // sum. With size 100, offset 90 and 20 file bytes, 20 > 10 refuses the segment.
      if (ph.p_filesz > ph.p_memsz || ph.p_offset > size || ph.p_filesz > size - ph.p_offset)
        return fail("a segment lies outside the file"), false;
      // The size is compared first so the subtraction cannot underflow. At 0x07fff000 a size of
      // 0x1000 just fits, while 0x2000 gives a limit of 0x07ffe000 and is refused.
      if (ph.p_vaddr < kImageBase || ph.p_memsz > kImageLimit ||
          ph.p_vaddr > kImageLimit - ph.p_memsz) {
        return fail("a segment lies outside 0x00100000..0x08000000"), false;
      }
      Segment s;
      s.address = static_cast<uint32_t>(ph.p_vaddr);
      s.memorySize = static_cast<uint32_t>(ph.p_memsz);
      // A copy, because readElfImage frees the file's buffer when it returns.
      s.bytes.assign(data + ph.p_offset, data + ph.p_offset + ph.p_filesz);
      s.perm = permOf(ph.p_flags);
      image.segments.push_back(std::move(s));
    }
    // Program headers may come in another order, and checkLayout relies on this one for its
    // neighbour test and for finding the first segment.
    std::sort(image.segments.begin(), image.segments.end(),
              [](const Segment& a, const Segment& b) { return a.address < b.address; });
    return true;
  }

  // The loader maps each segment with its own permissions, page by page, and enters at the
  // first byte, where the parameter block is.
  bool checkLayout(const ElfImage& image) {
    if (image.segments.empty()) return fail("no loadable segment"), false;
    for (size_t i = 1; i < image.segments.size(); ++i) {
      const Segment& prev = image.segments[i - 1];
      // If pages were 0x1000 bytes, a segment ending at 0x00101234 would round up to 0x00102000,
      // so a next one at 0x00101800, rounded down to 0x00101000, would be refused.
      if (pageUp(uint64_t{prev.address} + prev.memorySize) > pageDown(image.segments[i].address))
        return fail("two segments share a page"), false;
    }
    const Segment& first = image.segments.front();
    if (first.address != kImageBase || image.entry != kImageBase)
      return fail("not linked at 0x00100000 with its entry at its first byte"), false;
    uint32_t magic = 0;
    // Counts the bytes held in the file, not the zero-filled memory size, and guards the memcpy
    // that follows it. The magic is the second word of the block.
    if (first.bytes.size() < 32 ||
        (std::memcpy(&magic, first.bytes.data() + 4, 4), magic != kParamBlockMagic)) {
      return fail("no parameter block (\"_prm\") at 0x00100000"), false;
    }
    if (!(first.perm & kPermExecute))
      return fail("the segment at 0x00100000, where the entry is, is not executable"), false;
    return true;
  }

  static std::optional<uint32_t> findSymbol(Elf* elf, const char* wanted) {
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
      GElf_Shdr sh;
      if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB || sh.sh_entsize == 0) continue;
      Elf_Data* symbols = elf_getdata(scn, nullptr);
      if (!symbols) continue;
      const size_t n = sh.sh_size / sh.sh_entsize;
      for (size_t i = 0; i < n; ++i) {
        GElf_Sym sym;
        if (!gelf_getsym(symbols, static_cast<int>(i), &sym)) break;
        const char* name = elf_strptr(elf, sh.sh_link, sym.st_name);
        // Bit 0 of an ARM function symbol marks Thumb code and is not part of the address:
        // 0x00100a41 becomes 0x00100a40.
        if (name && std::strcmp(name, wanted) == 0 && GELF_ST_TYPE(sym.st_info) == STT_FUNC)
          return static_cast<uint32_t>(sym.st_value & ~uint64_t{1});
      }
    }
    return std::nullopt;
  }

  const std::string& name_;
  std::string& error_;
};

}  // namespace

std::optional<ElfImage> parseElfImage(const uint8_t* data, size_t size, const std::string& name,
                                      std::string& error) {
  return Reader(name, error).read(data, size);
}

// The result is judged by whether `error` is empty, so the caller must pass it in empty.
bool readExecutableFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // Far more than any console executable with its debug information; a device or a file
  // that never ends (/dev/zero) is no executable.
  constexpr off_t kLargestFile = off_t{1} << 30;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot read the file: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks about the open descriptor rather than the path, so the answer holds for the very file
  // that is read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
  } else if (st.st_size > kLargestFile) {
    error =
        path + ": too large for a console executable (" + std::to_string(st.st_size) + " bytes)";
  } else {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // A read may deliver less than asked. If the file has shrunk since fstat, read returns 0 and
    // the size comparison below reports it.
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != bytes.size()) error = path + ": cannot read the file";
  }
  close(fd);
  return error.empty();
}

std::optional<ElfImage> readElfImage(const std::string& path, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readExecutableFile(path, bytes, error)) return std::nullopt;
  auto image = parseElfImage(bytes.data(), bytes.size(), path, error);
  if (image) image->path = path;
  return image;
}

}  // namespace quill::sim::arm
