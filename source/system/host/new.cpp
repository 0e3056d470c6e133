// C++'s allocation functions, over the same allocator as the C library's (malloc.cpp), so that
// `new` in the process's code takes the application heap as malloc does. Defined here rather than
// left to the C++ library because a sanitizer's runtime brings its own, which would bypass malloc.
// This file alone is built with exceptions: a failed `new` throws std::bad_alloc to code that has
// them.
#include <new>

#include "system/host/process_code.h"

namespace {

constexpr size_t kMallocAlignment = 16;

void* allocateOrThrow(size_t size, size_t alignment) {
  if (size == 0) size = 1;
  if (alignment < kMallocAlignment) alignment = kMallocAlignment;
  for (;;) {
    void* p = processAwareAllocate(__builtin_return_address(0), alignment, size);
    if (p) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* allocateOrNull(size_t size, size_t alignment) noexcept {
  try {
    return allocateOrThrow(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

size_t alignmentOf(std::align_val_t alignment) {
  return static_cast<size_t>(alignment);
}

}  // namespace

void* operator new(size_t size) {
  return allocateOrThrow(size, 0);
}
void* operator new[](size_t size) {
  return allocateOrThrow(size, 0);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, alignmentOf(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, alignmentOf(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, alignmentOf(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateOrNull(size, alignmentOf(alignment));
}

void operator delete(void* p) noexcept {
  processAwareFree(p);
}
void operator delete[](void* p) noexcept {
  processAwareFree(p);
}
void operator delete(void* p, size_t) noexcept {
  processAwareFree(p);
}
void operator delete[](void* p, size_t) noexcept {
  processAwareFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  processAwareFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  processAwareFree(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  processAwareFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  processAwareFree(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
  processAwareFree(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
  processAwareFree(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  processAwareFree(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  processAwareFree(p);
}

// Start-up refers to this, so the linker takes this file whatever else defines its functions.
extern "C" const int __quillrt_layer_new = 1;
