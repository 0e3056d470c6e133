// The process's memory as the kernel sees it: named regions with permissions. An address
// that came from the simulated process is a GuestAddr and is only read or written through the
// checked helpers here, which refuse anything outside the process's regions.
//
// Guest addresses equal host addresses: the simulator maps every region at its console
// address in the host process (and the ARM runner maps the same host pages into the CPU
// emulator at the same addresses), so a checked access is a plain copy.
#pragma once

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

struct Region {
  uintptr_t base = 0;
  size_t size = 0;
  uint32_t perm = 0;
  std::string name;
  uintptr_t end() const { return base + size; }
};

class GuestMemory {
 public:
  void add(const Region& region);
  void remove(uintptr_t base);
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

 private:
  std::map<uintptr_t, Region> regions_;
};

}  // namespace quill::sim
