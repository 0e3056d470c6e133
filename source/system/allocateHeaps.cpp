// The application heap (always at 0x08000000) and the linear heap (where the kernel puts it).
// A loader gives both sizes in the parameter block; a plain process splits its region's free
// memory evenly between them.
#include "internal.h"

#include <3ds/env.h>

namespace {

constexpr u32 kApplicationHeapBase = 0x08000000;

// Half of the free memory, in whole pages.
u32 plainHeapSize() {
  s64 free = static_cast<s64>(osGetMemRegionSize(MEMREGION_APPLICATION)) -
             osGetMemRegionUsed(MEMREGION_APPLICATION);
  s64 half = free / 2;
  return static_cast<u32>(half) & ~0xFFFu;
}

}  // namespace

extern "C" {

u32 __vexo_heap, __vexo_heap_size;
u32 __vexo_linear_heap, __vexo_linear_heap_size;
char* fake_heap_start;
char* fake_heap_end;

void __system_allocateHeaps(void) {
  if (envIsHomebrew()) {
    __vexo_heap_size = __heap_size;
    __vexo_linear_heap_size = __linear_heap_size;
  } else {
    __vexo_heap_size = __vexo_linear_heap_size = plainHeapSize();
  }

  // The main thread's stack and every allocation live in the application heap: without it the
  // process cannot go on.
  __vexo_heap = kApplicationHeapBase;
  u32 ignored = 0;
  if (R_FAILED(svcControlMemory(&ignored, __vexo_heap, 0, __vexo_heap_size, MEMOP_ALLOC,
                                MEMPERM_READWRITE))) {
    __quillrt_panic("start-up: application heap of 0x%x bytes refused by the kernel",
                    __vexo_heap_size);
  }

  // Without a linear heap the process still runs; its linear allocations all fail.
  if (R_FAILED(svcControlMemory(&__vexo_linear_heap, 0, 0, __vexo_linear_heap_size,
                                MEMOP_ALLOC_LINEAR, MEMPERM_READWRITE))) {
    __vexo_linear_heap = 0;
    __vexo_linear_heap_size = 0;
  }

  fake_heap_start = reinterpret_cast<char*>(static_cast<uintptr_t>(__vexo_heap));
  fake_heap_end = fake_heap_start + __vexo_heap_size;
}

}  // extern "C"
