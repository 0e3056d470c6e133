/*
 * Keeps two things in step: the reserved view of guest memory and a table with one byte of
 * permission and watch bits per page. Mapping events change the view first, then the table, and
 * then take the watched pages out of the view again. Whenever a single page's protection is set,
 * it is worked out from the page's table byte, so that byte must be up to date before the call.
 * The queries read only the table, and the copying functions ask it about the whole range before
 * they touch a byte.
 */
#include "sim/arm/memory_mirror.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/kernel/host_mapping.h"

namespace quill::sim::arm {

namespace {

// The view covers the 32-bit space and a little more: an access of up to 8 bytes at its very
// top still faults inside the reservation.
constexpr size_t kViewSize = (size_t{1} << 32) + 0x10000;

// Looks at the read and write bits alone, so a whole table byte, with its mapped and watch bits,
// can be passed as it is.
int viewProt(uint32_t perm) {
  return ((perm & kPermRead) ? PROT_READ : 0) | ((perm & kPermWrite) ? PROT_WRITE : 0);
}

}  // namespace

MemoryMirror::MemoryMirror()
    : perms_(static_cast<uint8_t*>(std::calloc(size_t{1} << (32 - kPageBits), 1)), &std::free) {
  void* view =
      mmap(nullptr, kViewSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (view == MAP_FAILED) {
    std::perror("simulator: cannot reserve the recompiler's view of memory");
    std::abort();
  }
  base_ = static_cast<uint8_t*>(view);
}

MemoryMirror::~MemoryMirror() {
  munmap(base_, kViewSize);
}

bool MemoryMirror::accessible(uint32_t addr, uint32_t len, uint32_t perm) const {
  // The sum is taken in 64 bits so that it cannot wrap: one byte at 0xFFFFFFFF ends at exactly
  // 2^32 and passes, two bytes there are refused. A length of 0 is checked as one byte.
  const uint64_t end = uint64_t{addr} + (len ? len : 1);
  if (end > (uint64_t{1} << 32)) return false;
  for (uint64_t page = addr >> kPageBits; page <= (end - 1) >> kPageBits; ++page) {
    if ((perms_[page] & (perm | kMapped)) != (perm | kMapped)) return false;
  }
  return true;
}

MemoryMirror::Reach MemoryMirror::reach(uint32_t addr, uint32_t len, WatchKind access) const {
  const uint32_t perm = access == WatchKind::Write ? kPermWrite : kPermRead;
  if (!accessible(addr, len, perm)) return Reach::Refused;
  const uint32_t watched = catches(WatchKind::Write, access) ? kWatchedWrites : kWatchedReads;
  const uint64_t last = uint64_t{addr} + (len ? len - 1 : 0);
  for (uint64_t page = addr >> kPageBits; page <= last >> kPageBits; ++page)
    if (perms_[page] & watched) return Reach::Watched;
  return Reach::Open;
}

// Guest addresses are host addresses (guest_memory.h).
bool MemoryMirror::peek(uint32_t addr, void* out, uint32_t len) const {
  if (!accessible(addr, len, kPermRead)) return false;
  std::memcpy(out, reinterpret_cast<const void*>(uintptr_t{addr}), len);
  return true;
}

// A page's watch outlives its mapping: it belongs to the debugger's session, not to the memory.
void MemoryMirror::setPerms(uintptr_t base, size_t size, uint32_t perm) {
  bool code = false;
  for (uintptr_t page = base >> kPageBits; page < (base + size) >> kPageBits; ++page) {
    // The old bits count as well as the new: unmapping passes 0, and only the old byte still tells
    // that code was there.
    code = code || ((perms_[page] | perm) & kPermExecute);
    perms_[page] = static_cast<uint8_t>(perm | (perms_[page] & kWatched));
  }
  if (code && codeChanged_) codeChanged_(static_cast<uint32_t>(base), static_cast<uint32_t>(size));
}

// The host cannot make a page writable but not readable, so a watch on reads hides it whole.
int MemoryMirror::pageProt(uint32_t page) const {
  // Tested before the write watch, since a page with both must be hidden whole.
  if (perms_[page] & kWatchedReads) return PROT_NONE;
  if (perms_[page] & kWatchedWrites) return viewProt(perms_[page] & kPermRead);
  return viewProt(perms_[page]);
}

void MemoryMirror::prefault(uint32_t addr, uint32_t size) {
  madvise(base_ + addr, size, MADV_POPULATE_WRITE);
}

void MemoryMirror::watchPage(uint32_t addr, std::optional<WatchKind> caught) {
  const uint32_t page = addr >> kPageBits;
  uint32_t bits = 0;
  if (caught && catches(*caught, WatchKind::Read)) bits |= kWatchedReads;
  if (caught && catches(*caught, WatchKind::Write)) bits |= kWatchedWrites;
  // The watch bits are replaced, not added to, so `caught` must cover everything still watched on
  // this page. An unmapped page can be marked too; the mark takes effect once the page is mapped.
  perms_[page] = static_cast<uint8_t>((perms_[page] & ~kWatched) | bits);
  mprotect(base_ + (uintptr_t{page} << kPageBits), uintptr_t{1} << kPageBits, pageProt(page));
}

// A mapping made anew has the view's protection of its permissions; its watched pages lose
// again what their watches catch.
void MemoryMirror::protectWatched(uintptr_t base, size_t size) {
  for (uintptr_t page = base >> kPageBits; page < (base + size) >> kPageBits; ++page) {
    if (perms_[page] & kWatched)
      mprotect(base_ + (page << kPageBits), uintptr_t{1} << kPageBits, pageProt(page));
  }
}

bool MemoryMirror::patch(uint32_t addr, const void* in, uint32_t len) {
  if (len == 0 || !accessible(addr, len, kPermRead)) return false;
  const auto* bytes = static_cast<const uint8_t*>(in);
  const uint64_t end = uint64_t{addr} + len;
  for (uint64_t at = addr; at < end;) {
    const auto page = static_cast<uint32_t>(at >> kPageBits);
    uint8_t* pageStart = base_ + (uintptr_t{page} << kPageBits);
    // Each round stops at a page's end: 4 bytes at 0x1FFE go as 2 bytes to page 1, then 2 bytes to
    // page 2.
    const uint64_t pageEnd = std::min(end, (uint64_t{page} + 1) << kPageBits);
    mprotect(pageStart, uintptr_t{1} << kPageBits, PROT_READ | PROT_WRITE);
    std::memcpy(base_ + at, bytes + (at - addr), pageEnd - at);
    // Takes the protection from the table, so a watched page is hidden again and a read-only one
    // loses its write access.
    mprotect(pageStart, uintptr_t{1} << kPageBits, pageProt(page));
    at = pageEnd;
  }
  return true;
}

void MemoryMirror::mapped(uintptr_t base, size_t size, uint32_t perm, int fd, off_t offset) {
  host::mapShared(fd, offset, reinterpret_cast<uintptr_t>(base_) + base, size, viewProt(perm));
  setPerms(base, size, perm | kMapped);
  // Must follow setPerms(), since pageProt() reads the permissions just stored there.
  protectWatched(base, size);
}

void MemoryMirror::unmapped(uintptr_t base, size_t size) {
  host::decommit(reinterpret_cast<uintptr_t>(base_) + base, size);
  setPerms(base, size, 0);
}

}  // namespace quill::sim::arm
