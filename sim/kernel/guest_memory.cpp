#include "sim/kernel/guest_memory.h"

#include <cstring>

namespace quill::sim {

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
  std::memcpy(out, reinterpret_cast<const void*>(addr.value), len);
  return true;
}

bool GuestMemory::write(GuestAddr addr, const void* in, size_t len) const {
  if (!accessible(addr, len, kPermWrite)) return false;
  std::memcpy(reinterpret_cast<void*>(addr.value), in, len);
  return true;
}

std::optional<std::string> GuestMemory::readString(GuestAddr addr, size_t len) const {
  std::string s(len, '\0');
  if (!read(addr, s.data(), len)) return std::nullopt;
  return s;
}

}  // namespace quill::sim
