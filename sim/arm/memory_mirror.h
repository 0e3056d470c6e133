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
//
// A watchpoint takes its pages out of the view for the accesses it catches: a write watch
// leaves them readable, a read or access watch leaves nothing. The table keeps that apart from
// the permissions, so a page mapped again or given other permissions through the kernel stays
// watched. The table also tells the callbacks why an access reached them (reach()).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "sim/arm/watch.h"
#include "sim/kernel/guest_memory.h"

namespace quill::sim::arm {

class MemoryMirror final : public MappingObserver {
 public:
  MemoryMirror();
  ~MemoryMirror() override;
  MemoryMirror(const MemoryMirror&) = delete;
  MemoryMirror& operator=(const MemoryMirror&) = delete;

  // Why an access reached the CPU's callbacks instead of being made through the view.
  enum class Reach {
    Refused,  // some byte is not process memory that grants the access
    Watched,  // a watchpoint took a page of it out of the view for this kind of access
    Open,     // the view would have made it: only an exclusive access comes here so
  };

  // Where guest address 0 lies in the view.
  uint8_t* base() const { return base_; }
  Reach reach(uint32_t addr, uint32_t len, WatchKind access) const;
  // Copies readable process memory through the host's own mapping, which no watchpoint hides;
  // false when any byte is not readable.
  bool peek(uint32_t addr, void* out, uint32_t len) const;
  // True when [addr, addr + len) lies in pages that all grant `perm`.
  bool accessible(uint32_t addr, uint32_t len, uint32_t perm) const;
  bool isMapped(uint32_t addr) const { return pagePerm(addr) & kMapped; }
  // Told, with the range, whenever executable memory is mapped or goes away.
  void onCodeChange(std::function<void(uint32_t base, uint32_t size)> changed) {
    codeChanged_ = std::move(changed);
  }

  // Makes the view's pages of [addr, addr + size) present and writable now, in one call,
  // where a first touch would fault a page at a time: for data the app is about to write
  // whole (its zero-initialised data, which its start-up clears). A kernel that cannot leaves
  // the pages to their first touch.
  void prefault(uint32_t addr, uint32_t size);
  // Takes the page holding `addr` out of the view for the accesses `caught` names, so they come
  // back through the CPU's callbacks, or puts it back whole (nullopt).
  void watchPage(uint32_t addr, std::optional<WatchKind> caught);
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
  // Beside the Perm bits: the page is process memory; a watchpoint catches reads or writes
  // there (watchPage).
  static constexpr uint32_t kMapped = 0x80;
  static constexpr uint32_t kWatchedReads = 0x40;
  static constexpr uint32_t kWatchedWrites = 0x20;
  static constexpr uint32_t kWatched = kWatchedReads | kWatchedWrites;
  int pageProt(uint32_t page) const;
  void protectWatched(uintptr_t base, size_t size);
  uint8_t* base_;
  // One entry per 4 KiB page of the 32-bit space, from calloc: pages nobody maps stay
  // untouched zero pages.
  std::unique_ptr<uint8_t[], void (*)(void*)> perms_;
  std::function<void(uint32_t, uint32_t)> codeChanged_;
};

}  // namespace quill::sim::arm
