#include "sim/kernel/guest_memory.h"


namespace quill::sim {

// The process's memory is not the simulator's own: on the host it includes the image's
// globals, whose sanitizer redzones mean nothing to the process, and words other threads of
// the process change as they please. So the kernel touches it uninstrumented, as the
// console's kernel would.
#define QUILL_GUEST_ACCESS __attribute__((no_sanitize("address", "thread"), noinline))

namespace {

QUILL_GUEST_ACCESS void copyBytes(void* dst, const void* src, size_t n) {
  auto* d = static_cast<volatile uint8_t*>(dst);
  auto* s = static_cast<const volatile uint8_t*>(src);
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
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

void GuestMemory::add(const Region& region) {
  regions_[region.base] = region;
}

void GuestMemory::remove(uintptr_t base) {
  regions_.erase(base);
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
