// The process's memory as the kernel sees it: named regions with permissions. An address
// that came from the simulated process is a GuestAddr and is only read or written through the
// checked helpers here, which refuse anything outside the process's regions.
//
// Guest addresses equal host addresses: the simulator maps every region at its console
// address in the host process, so a checked access is a plain copy. (The ARM runner's
// recompiler reaches the same memory objects through a second view of its own, which a
// MappingObserver keeps equal to this one.)
//
// One record of permissions. A checked access can only be trusted not to fault if the record
// never grants more than the host enforces, so nothing records a permission it did not get
// from the host mapping itself:
//   - memory the kernel maps (heaps, shared memory, VRAM, system pages, local storage,
//     thread stacks) is mapped here, by commit() and mapShared(), which set the host
//     protection and record it from the one permission they are given;
//   - memory the host mapped for the process (the executable's image) is recorded by
//     adoptHostMapping() with the protection the host reports for each of its pages, so
//     read-only data and the relocations made read-only after loading are read-only here too.
// Whatever the kernel mapped it also gives back, at the latest when the process goes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quill::sim {

enum Perm : uint32_t { kPermRead = 1, kPermWrite = 2, kPermExecute = 4 };

struct GuestAddr {
  uintptr_t value = 0;
  GuestAddr offset(size_t n) const { return {value + n}; }
};

// Told of every change of the process's mappings as it is made, so a CPU emulator that reaches
// the process's memory through a second view of the same memory objects keeps that view equal
// to the process's. While one watches, every region is a memory object it can map too.
class MappingObserver {
 public:
  virtual ~MappingObserver() = default;
  // [base, base + size) now holds `size` bytes of the memory object `fd` from `offset`, with
  // `perm`; `fd` stays open only for the call.
  virtual void mapped(uintptr_t base, size_t size, uint32_t perm, int fd, off_t offset) = 0;
  // [base, base + size) is no process memory any more.
  virtual void unmapped(uintptr_t base, size_t size) = 0;
};

struct Region {
  uintptr_t base = 0;
  size_t size = 0;
  uint32_t perm = 0;
  std::string name;
  bool mappedByKernel = false;  // false: the host mapped it, and it stays when the process goes
  uintptr_t end() const { return base + size; }
};

class GuestMemory {
 public:
  GuestMemory() = default;
  ~GuestMemory();
  GuestMemory(const GuestMemory&) = delete;
  GuestMemory& operator=(const GuestMemory&) = delete;

  // Fresh zeroed memory at [base, base + size), over a reservation, with `perm`.
  void commit(uintptr_t base, size_t size, uint32_t perm, const std::string& name);
  // `size` bytes of the memory object `fd` from `offset`, at `base`, with `perm`.
  void mapShared(int fd, off_t offset, uintptr_t base, size_t size, uint32_t perm,
                 const std::string& name);
  // Gives [base, base + size) back to the reservation and forgets it; a region only partly
  // inside keeps the rest.
  void unmap(uintptr_t base, size_t size);
  // Gives back everything the kernel mapped (the destructor does the same); what the host
  // mapped stays recorded.
  void unmapAll();
  // Records what the host mapped in [base, base + size) with the protection it enforces on
  // each page; the regions are named `name` plus "code", "data" or "read-only data".
  void adoptHostMapping(uintptr_t base, size_t size, const std::string& name);

  const Region* find(uintptr_t addr) const;

  // True when [addr, addr + len) lies in regions that all grant `perm` (adjacent regions
  // may share a range). A length of 0 needs only `addr` itself to be valid.
  bool accessible(GuestAddr addr, size_t len, uint32_t perm) const;

  bool read(GuestAddr addr, void* out, size_t len) const;
  bool write(GuestAddr addr, const void* in, size_t len) const;
  std::optional<std::string> readString(GuestAddr addr, size_t len) const;

  // A word the process may change concurrently (a lock word), read and decremented atomically.
  // The caller has checked the word is accessible and aligned.
  static int32_t loadWord(GuestAddr addr);
  // Lowers the word by one if it is below `value`, as one atomic step; true when it was.
  static bool decrementIfLessThan(GuestAddr addr, int32_t value);

  template <typename T>
  std::optional<T> load(GuestAddr addr) const {
    T v;
    if (!read(addr, &v, sizeof v)) return std::nullopt;
    return v;
  }

  const std::map<uintptr_t, Region>& regions() const { return regions_; }

  // Set before anything is mapped; null (the host build): nobody else maps the process's
  // memory. What the host mapped (adoptHostMapping) is never told: it is no memory object.
  void setObserver(MappingObserver* observer) { observer_ = observer; }

 private:
  void record(const Region& region);
  void forget(uintptr_t base, size_t size);

  std::map<uintptr_t, Region> regions_;
  MappingObserver* observer_ = nullptr;
};

}  // namespace quill::sim
