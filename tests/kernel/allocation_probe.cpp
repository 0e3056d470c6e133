#include "tests/kernel/allocation_probe.h"

#include <cstdlib>
#include <new>

namespace {

// Per host thread: a kernel call runs on the host thread of the simulated thread that made it.
thread_local bool tOpen = false;
thread_local size_t tLargest = 0;

void* allocate(size_t size) noexcept {
  if (tOpen && size > tLargest) tLargest = size;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Every form that allocates with malloc is replaced, so each is freed by the matching delete
// below (the aligned forms keep their own pair).
void* operator new(size_t size) {
  return allocateOrThrow(size);
}
void* operator new[](size_t size) {
  return allocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace quill::test {

AllocationProbe::AllocationProbe() {
  tOpen = true;
  tLargest = 0;
}

AllocationProbe::~AllocationProbe() {
  tOpen = false;
}

size_t AllocationProbe::largest() const {
  return tLargest;
}

}  // namespace quill::test
