// The process's memory as the recompiler reaches it.
//
// The recompiler's fast path reads guest address A at base + A, from a base it must be given
// (a null base turns the fast path off). Guest addresses equal host addresses here, but base 0
// cannot be given, so the mirror is a second view of the very memory objects the kernel maps
// at the console's addresses (guest_memory.h), in a reservation of 4 GiB of its own, with the
// same permissions (less execution, which the recompiler never needs from it). What is not
// process memory stays inaccessible in the mirror, so an access there faults and the
// recompiler hands it back through its callbacks (cpu.h).
//
// Beside the view, a table holds each page's permissions, for those callbacks and for
// instruction fetches; and whoever translated code from a range is told when that range's
// mapping changes, so no stale translation outlives it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sim/kernel/guest_memory.h"

namespace quill::sim::arm {

class MemoryMirror final : public MappingObserver {
 public:
  MemoryMirror();
  ~MemoryMirror() override;
  MemoryMirror(const MemoryMirror&) = delete;
  MemoryMirror& operator=(const MemoryMirror&) = delete;

  // Where guest address 0 lies in the view.
  uint8_t* base() const { return base_; }
  // True when [addr, addr + len) lies in pages that all grant `perm`.
  bool accessible(uint32_t addr, uint32_t len, uint32_t perm) const;
  bool isMapped(uint32_t addr) const { return pagePerm(addr) & kMapped; }
  // Told, with the range, whenever executable memory is mapped or goes away.
  void onCodeChange(std::function<void(uint32_t base, uint32_t size)> changed) {
    codeChanged_ = std::move(changed);
  }

  // Takes the page holding `addr` out of the view (`hidden`), so every access there comes back
  // through the CPU's callbacks, or puts it back with its permissions.
  void hidePage(uint32_t addr, bool hidden);
  // A debugger's write to memory the process may read but not write (its code, read-only
  // data): made through the view, each page opened for writing only meanwhile. False when any
  // byte is not readable process memory.
  bool patch(uint32_t addr, const void* in, uint32_t len);

  void mapped(uintptr_t base, size_t size, uint32_t perm, int fd, off_t offset) override;
  void unmapped(uintptr_t base, size_t size) override;

 private:
  uint32_t pagePerm(uint32_t addr) const { return perms_[addr >> kPageBits]; }
  void setPerms(uintptr_t base, size_t size, uint32_t perm);

  static constexpr unsigned kPageBits = 12;
  static constexpr uint32_t kMapped = 0x80;  // beside the Perm bits: the page is process memory
  static constexpr uint32_t kHidden = 0x40;  // out of the view for a watchpoint (hidePage)
  int pageProt(uint32_t page) const;
  uint8_t* base_;
  // One entry per 4 KiB page of the 32-bit space, from calloc: pages nobody maps stay
  // untouched zero pages.
  std::unique_ptr<uint8_t[], void (*)(void*)> perms_;
  std::function<void(uint32_t, uint32_t)> codeChanged_;
};

}  // namespace quill::sim::arm
