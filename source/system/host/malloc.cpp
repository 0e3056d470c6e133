// The C library's allocation functions, taken over for the whole host program (host_libc.h).
//
// The process's own code allocates from the application heap, as on the console: from
// fake_heap_start (above the argument copy and the main thread's stack) up to fake_heap_end,
// and a request larger than what is left fails. Code that is not the process's (the
// simulator, also while it runs a kernel call on a simulated thread; the test harness's host
// side; the host C library for its own state, such as a stream's buffer) allocates from the
// host's heap. A piece goes back to whoever handed it out, whoever frees it.
//
// The arena is process data: every process starts without one and sets it up on its first
// allocation, once start-up has placed fake_heap_start. When exit gives the heap back, or the
// process ended some other way, its pieces are gone with it: freeing one of them then does
// nothing, and growing one fails.
//
// One lock guards the arena: a word taken with an atomic exchange, held for a few hundred
// instructions at most. Threads of one simulated core never meet at it (none is switched out
// outside a kernel call); those of the two cores do. This file is built without
// instrumentation (it runs before a sanitizer is ready), so the lock tells the thread sanitizer
// itself that it orders the threads' use of every piece.
#include <errno.h>
#include <malloc.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <3ds/svc.h>

#if defined(QUILL_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

#include "internal.h"
#include "system/host/heap_arena.h"
#include "system/host/host_libc.h"
#include "system/host/process_code.h"

namespace {

// Where the console puts the application heap; nothing of the host's ever lies there.
constexpr uintptr_t kHeapAreaBase = 0x08000000;
constexpr uintptr_t kHeapAreaEnd = 0x10000000;

HeapArena gHeap;
int gHeapLock;
bool gHeapClosed;

class HeapLock {
 public:
  HeapLock() {
    while (__atomic_exchange_n(&gHeapLock, 1, __ATOMIC_ACQUIRE) != 0) sched_yield();
#if defined(QUILL_TSAN)
    __tsan_acquire(&gHeapLock);
#endif
  }
  ~HeapLock() {
#if defined(QUILL_TSAN)
    __tsan_release(&gHeapLock);
#endif
    __atomic_store_n(&gHeapLock, 0, __ATOMIC_RELEASE);
  }
  HeapLock(const HeapLock&) = delete;
  HeapLock& operator=(const HeapLock&) = delete;
};

bool inHeapArea(const void* p) {
  const auto a = reinterpret_cast<uintptr_t>(p);
  return a >= kHeapAreaBase && a < kHeapAreaEnd;
}

// Whether an allocation made from `caller` is the process's.
bool forProcess(const void* caller) {
  return inProcessCode() && !hostlibc::isLibraryCode(caller);
}

// The running process's heap, set up on first use; null while there is none (before start-up
// reserved it, after exit gave it back, or on a host thread outside any process). The caller
// holds the lock.
HeapArena* processHeap() {
  if (gHeapClosed) return nullptr;
  if (!gHeap.Ready()) {
    if (!fake_heap_start || fake_heap_end <= fake_heap_start) return nullptr;
    gHeap.Init(fake_heap_start, fake_heap_end);
  }
  return &gHeap;
}

// The heap of a live piece, or null when `p` is a piece of a heap that is gone. The caller holds
// the lock.
HeapArena* heapOf(const void* p) {
  return !gHeapClosed && gHeap.Ready() && gHeap.Owns(p) ? &gHeap : nullptr;
}

// A pointer given back that the heap never handed out, or already took back: the process's
// code stops, as the console's would with a broken heap, but saying why; anyone else's is a
// bug of the host program.
[[noreturn]] void badPointer(const char* what, const void* p) {
  if (inProcessCode()) {
    __quillrt_panic(what, static_cast<u32>(reinterpret_cast<uintptr_t>(p)));
  }
  fprintf(stderr, "quill: %p given back to the application heap, which never handed it out\n", p);
  abort();
}

}  // namespace

void* processAwareAllocate(const void* caller, size_t alignment, size_t size) {
  if (forProcess(caller)) {
    HeapLock hold;
    if (HeapArena* heap = processHeap()) {
      void* p = heap->AllocateAligned(alignment, size);
      if (!p) errno = ENOMEM;
      return p;
    }
  }
  return alignment <= HeapArena::kAlign ? hostlibc::malloc(size)
                                        : hostlibc::memalign(alignment, size);
}

void processAwareFree(void* p) {
  if (!p) return;
  if (!inHeapArea(p)) return hostlibc::free(p);
  bool ok = true;
  {
    HeapLock hold;
    if (HeapArena* heap = heapOf(p)) ok = heap->Free(p);
  }
  if (!ok) badPointer("free of 0x%x: not a live piece of the application heap", p);
}

namespace {

void* reallocate(const void* caller, void* p, size_t size) {
  if (!p) return processAwareAllocate(caller, HeapArena::kAlign, size);
  if (!inHeapArea(p)) return hostlibc::realloc(p, size);
  if (size == 0) {
    processAwareFree(p);
    return nullptr;
  }
  bool bad = false;
  void* q = nullptr;
  {
    HeapLock hold;
    if (HeapArena* heap = heapOf(p)) q = heap->Reallocate(p, size, &bad);
  }
  if (bad) badPointer("realloc of 0x%x: not a live piece of the application heap", p);
  if (!q) errno = ENOMEM;
  return q;
}

bool powerOfTwo(size_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

}  // namespace

void closeApplicationHeap() {
  HeapLock hold;
  gHeapClosed = true;
}

extern "C" {

void* malloc(size_t size) noexcept {
  return processAwareAllocate(__builtin_return_address(0), HeapArena::kAlign, size);
}

void free(void* p) noexcept {
  processAwareFree(p);
}

void* calloc(size_t count, size_t size) noexcept {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  const void* caller = __builtin_return_address(0);
  if (!forProcess(caller)) return hostlibc::calloc(count, size);
  void* p = processAwareAllocate(caller, HeapArena::kAlign, count * size);
  if (p) memset(p, 0, count * size);
  return p;
}

void* realloc(void* p, size_t size) noexcept {
  return reallocate(__builtin_return_address(0), p, size);
}

void* reallocarray(void* p, size_t count, size_t size) noexcept {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return reallocate(__builtin_return_address(0), p, count * size);
}

void* memalign(size_t alignment, size_t size) noexcept {
  // As the C library does: an alignment that is no power of two is taken as the next one.
  if (alignment > SIZE_MAX / 2 + 1) {
    errno = EINVAL;
    return nullptr;
  }
  size_t a = HeapArena::kAlign;
  while (a < alignment) a <<= 1;
  return processAwareAllocate(__builtin_return_address(0), a, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  if (!powerOfTwo(alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  return processAwareAllocate(__builtin_return_address(0), alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  if (!powerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  void* p = processAwareAllocate(__builtin_return_address(0), alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t size) noexcept {
  return processAwareAllocate(__builtin_return_address(0), 4096, size);
}

void* pvalloc(size_t size) noexcept {
  return processAwareAllocate(__builtin_return_address(0), 4096, (size + 4095) & ~size_t{4095});
}

size_t malloc_usable_size(void* p) noexcept {
  if (!p) return 0;
  if (!inHeapArea(p)) return hostlibc::malloc_usable_size(p);
  HeapLock hold;
  HeapArena* heap = heapOf(p);
  return heap ? heap->UsableSize(p) : 0;
}

}  // extern "C"

// Start-up refers to this, so the linker takes this file whatever else defines its functions.
extern "C" const int __quillrt_layer_malloc = 1;
