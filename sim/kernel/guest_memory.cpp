#include "sim/kernel/guest_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "sim/kernel/host_mapping.h"

namespace quill::sim {

// The process's memory is not the simulator's own: on the host it includes the image's
// globals, whose sanitizer redzones mean nothing to the process, and words other threads of
// the process change as they please. So the kernel touches it uninstrumented, as the
// console's kernel would.
#define QUILL_GUEST_ACCESS __attribute__((no_sanitize("address", "thread"), noinline))

namespace {

// Sixteen bytes at a time where both sides are aligned alike: the display takes half a
// megabyte of framebuffer every vertical blank. The accesses are volatile so the compiler
// cannot turn the loop into a call of the C library's memcpy, which the sanitizers watch.
QUILL_GUEST_ACCESS void copyBytes(void* dst, const void* src, size_t n) {
  using Block = uint64_t __attribute__((vector_size(16)));
  auto* d = static_cast<volatile uint8_t*>(dst);
  auto* s = static_cast<const volatile uint8_t*>(src);
  constexpr size_t kBlock = sizeof(Block);
  const auto misalignment = [](const volatile uint8_t* p) {
    return reinterpret_cast<uintptr_t>(p) % kBlock;
  };
  if (misalignment(d) == misalignment(s)) {
    for (; n > 0 && misalignment(d) != 0; --n) *d++ = *s++;
    for (; n >= kBlock; n -= kBlock, d += kBlock, s += kBlock) {
      *reinterpret_cast<volatile Block*>(d) = *reinterpret_cast<const volatile Block*>(s);
    }
  }
  for (; n > 0; --n) *d++ = *s++;
}

int hostProt(uint32_t perm) {
  return ((perm & kPermRead) ? PROT_READ : 0) | ((perm & kPermWrite) ? PROT_WRITE : 0) |
         ((perm & kPermExecute) ? PROT_EXEC : 0);
}

uint32_t permOf(int prot) {
  return ((prot & PROT_READ) ? uint32_t{kPermRead} : 0u) |
         ((prot & PROT_WRITE) ? uint32_t{kPermWrite} : 0u) |
         ((prot & PROT_EXEC) ? uint32_t{kPermExecute} : 0u);
}

}  // namespace

QUILL_GUEST_ACCESS int32_t GuestMemory::loadWord(GuestAddr addr) {
  return __atomic_load_n(reinterpret_cast<int32_t*>(addr.value), __ATOMIC_SEQ_CST);
}

QUILL_GUEST_ACCESS bool GuestMemory::decrementIfLessThan(GuestAddr addr, int32_t value) {
  auto* word = reinterpret_cast<int32_t*>(addr.value);
  int32_t current = __atomic_load_n(word, __ATOMIC_SEQ_CST);
  while (current < value) {
    if (__atomic_compare_exchange_n(word, &current, current - 1, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST)) {
      return true;
    }
  }
  return false;
}

GuestMemory::~GuestMemory() {
  unmapAll();
}

void GuestMemory::unmapAll() {
  for (auto it = regions_.begin(); it != regions_.end();) {
    const Region r = it->second;
    if (!r.mappedByKernel) {
      ++it;
      continue;
    }
    host::decommit(r.base, r.size);
    it = regions_.erase(it);
    if (observer_) observer_->unmapped(r.base, r.size);
  }
}

void GuestMemory::commit(uintptr_t base, size_t size, uint32_t perm, const std::string& name) {
  if (observer_) {
    const int fd = host::createMemoryObject(name.c_str(), size);
    mapShared(fd, 0, base, size, perm, name);
    close(fd);
    return;
  }
  host::commit(base, size, hostProt(perm));
  record({base, size, perm, name, true});
}

void GuestMemory::mapShared(int fd, off_t offset, uintptr_t base, size_t size, uint32_t perm,
                            const std::string& name) {
  host::mapShared(fd, offset, base, size, hostProt(perm));
  record({base, size, perm, name, true});
  if (observer_) observer_->mapped(base, size, perm, fd, offset);
}

void GuestMemory::unmap(uintptr_t base, size_t size) {
  host::decommit(base, size);
  forget(base, size);
  if (observer_) observer_->unmapped(base, size);
}

void GuestMemory::adoptHostMapping(uintptr_t base, size_t size, const std::string& name) {
  for (const host::Protection& p : host::protections(base, size)) {
    const uint32_t perm = permOf(p.prot);
    // Pages the host keeps inaccessible (gaps between segments) are no process memory.
    if (!(perm & kPermRead)) continue;
    const char* kind = (perm & kPermExecute) ? "code"
                       : (perm & kPermWrite) ? "data"
                                             : "read-only data";
    record({p.base, p.size, perm, name + " " + kind, false});
  }
}

// A new region replaces whatever the record held for its range.
void GuestMemory::record(const Region& region) {
  forget(region.base, region.size);
  regions_[region.base] = region;
}

void GuestMemory::forget(uintptr_t base, size_t size) {
  const uintptr_t end = base + size;
  auto it = regions_.upper_bound(base);
  if (it != regions_.begin()) --it;
  std::vector<Region> kept;
  while (it != regions_.end() && it->first < end) {
    const Region r = it->second;
    if (r.end() <= base) {
      ++it;
      continue;
    }
    it = regions_.erase(it);
    if (r.base < base) kept.push_back({r.base, base - r.base, r.perm, r.name, r.mappedByKernel});
    if (r.end() > end) kept.push_back({end, r.end() - end, r.perm, r.name, r.mappedByKernel});
  }
  for (const Region& r : kept) regions_[r.base] = r;
}

const Region* GuestMemory::find(uintptr_t addr) const {
  auto it = regions_.upper_bound(addr);
  if (it == regions_.begin()) return nullptr;
  --it;
  return addr < it->second.end() ? &it->second : nullptr;
}

bool GuestMemory::accessible(GuestAddr addr, size_t len, uint32_t perm) const {
  uintptr_t cur = addr.value;
  if (len > UINTPTR_MAX - cur) return false;
  const uintptr_t end = cur + len;
  do {
    const Region* r = find(cur);
    if (!r || (r->perm & perm) != perm) return false;
    cur = r->end();
  } while (cur < end);
  return true;
}

bool GuestMemory::read(GuestAddr addr, void* out, size_t len) const {
  if (!accessible(addr, len, kPermRead)) return false;
  copyBytes(out, reinterpret_cast<const void*>(addr.value), len);
  return true;
}

bool GuestMemory::write(GuestAddr addr, const void* in, size_t len) const {
  if (!accessible(addr, len, kPermWrite)) return false;
  copyBytes(reinterpret_cast<void*>(addr.value), in, len);
  return true;
}

std::optional<std::string> GuestMemory::readString(GuestAddr addr, size_t len) const {
  std::string s(len, '\0');
  if (!read(addr, s.data(), len)) return std::nullopt;
  return s;
}

}  // namespace quill::sim
