/*
 * Backs two adjacent pages with a single memory object and maps it twice over: page by page into
 * the process for reading, and as a whole into the kernel for writing. The constructor fills in
 * the fields that stay fixed for the run. The setters then store through the kernel's view, and
 * the process sees each change in its own mapping without any further call.
 */
#include "sim/kernel/system_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "sim/kernel/address_map.h"
#include "sim/kernel/host_mapping.h"

namespace quill::sim {

namespace {
constexpr size_t kSize = size_t{2} * addr::kPageSize;
// Kernel 2.55.0, with NATIVE_FIRM of the same version, as a recent system runs.
constexpr uint32_t kKernelVersion = 2u << 24 | 55u << 16 | 0u << 8;

// Copying the bytes lets a value of any type go to any offset, with no alignment or aliasing rule
// to keep.
template <typename T>
void put(uint8_t* base, size_t offset, T value) {
  std::memcpy(base + offset, &value, sizeof value);
}
}  // namespace

SystemPages::SystemPages(const RegionSizes& sizes, GuestMemory& process) {
  fd_ = host::createMemoryObject("quill-system-pages", kSize);
  kernelView_ =
      static_cast<uint8_t*>(mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0));
  process.mapShared(fd_, 0, addr::kConfigMem, addr::kPageSize, kPermRead, "configuration memory");
  process.mapShared(fd_, addr::kPageSize, addr::kSharedPage, addr::kPageSize, kPermRead,
                    "shared page");

  uint8_t* config = kernelView_;
  // The version packs to 0x02370000: 2 in byte 3, 55 (0x37) in byte 2, 0 in byte 1.
  put<uint32_t>(config, 0x00, kKernelVersion);
  put<uint32_t>(config, 0x60, kKernelVersion);
  put<uint32_t>(config, 0x40, sizes.application);
  put<uint32_t>(config, 0x44, sizes.system);
  put<uint32_t>(config, 0x48, sizes.base);
  uint8_t* shared = kernelView_ + addr::kPageSize;
  put<uint8_t>(shared, 0x04, 1);
}

SystemPages::~SystemPages() {
  munmap(kernelView_, kSize);
  close(fd_);
}

void SystemPages::setDateTime(uint64_t msSince1900, uint64_t tick) {
  uint8_t* shared = kernelView_ + addr::kPageSize;
  auto* selector = reinterpret_cast<uint32_t*>(shared);
  // With the selector at 0, next is 1 and the record at 0x40 is filled; the call after that goes
  // back to 0x20. Two calls at once would pick the same record, so callers must take turns.
  const uint32_t next = (__atomic_load_n(selector, __ATOMIC_ACQUIRE) & 1) ^ 1;
  uint8_t* record = shared + (next ? 0x40 : 0x20);
  put<uint64_t>(record, 0, msSince1900);
  put<uint64_t>(record, 8, tick);
  // The release store keeps both record writes ahead of the flip for a reader that loads the
  // selector with acquire.
  __atomic_store_n(selector, next, __ATOMIC_RELEASE);
}

void SystemPages::setWifiStrength(uint8_t level) {
  __atomic_store_n(kernelView_ + addr::kPageSize + 0x66, level, __ATOMIC_RELEASE);
}

void SystemPages::set3DSlider(float position) {
  uint32_t bits;
  // The atomic built-in takes integers, not floats, so the float's bits are stored as a word.
  std::memcpy(&bits, &position, sizeof bits);
  __atomic_store_n(reinterpret_cast<uint32_t*>(kernelView_ + addr::kPageSize + 0x80), bits,
                   __ATOMIC_RELEASE);
}

}  // namespace quill::sim
