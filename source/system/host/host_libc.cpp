#include "system/host/host_libc.h"

#include <dlfcn.h>
#include <link.h>
#include <string.h>

namespace hostlibc {

namespace {

// The functions are looked up on first use. Looking one up may itself allocate and free (the
// dynamic linker's error state); meanwhile allocations come from a static buffer and are never
// given back, and frees are dropped.
struct Functions {
  void* (*malloc)(size_t);
  void (*free)(void*);
  void* (*calloc)(size_t, size_t);
  void* (*realloc)(void*, size_t);
  void* (*memalign)(size_t, size_t);
  size_t (*malloc_usable_size)(void*);
  void (*exit)(int);
  void (*_exit)(int);
  int (*cxa_atexit)(void (*)(void*), void*, void*);
  int (*gettimeofday)(struct timeval*, void*);
  int (*clock_gettime)(clockid_t, struct timespec*);
};

QUILL_HOST_STATE Functions gFunctions;
QUILL_HOST_STATE bool gLooking;
alignas(16) QUILL_HOST_STATE char gBootstrap[16384];
QUILL_HOST_STATE size_t gBootstrapUsed;

// Code ranges of the libraries whose allocations are their own.
struct Range {
  uintptr_t begin, end;
};
QUILL_HOST_STATE Range gLibraryCode[16];
QUILL_HOST_STATE int gLibraryRanges;

template <typename F>
void lookUp(F& slot, const char* name) {
  __atomic_store_n(&slot, reinterpret_cast<F>(dlsym(RTLD_NEXT, name)), __ATOMIC_RELEASE);
}

// All at once, the first time any is needed: then nothing is looked up while another thread
// may be looking too.
const Functions& functions() {
  static_assert(sizeof(Functions) % sizeof(void*) == 0, "a record of function pointers");
  if (__atomic_load_n(&gFunctions.clock_gettime, __ATOMIC_ACQUIRE)) return gFunctions;
  gLooking = true;
  lookUp(gFunctions.malloc, "malloc");
  lookUp(gFunctions.free, "free");
  lookUp(gFunctions.calloc, "calloc");
  lookUp(gFunctions.realloc, "realloc");
  lookUp(gFunctions.memalign, "memalign");
  lookUp(gFunctions.malloc_usable_size, "malloc_usable_size");
  lookUp(gFunctions.exit, "exit");
  lookUp(gFunctions._exit, "_exit");
  lookUp(gFunctions.cxa_atexit, "__cxa_atexit");
  lookUp(gFunctions.gettimeofday, "gettimeofday");
  lookUp(gFunctions.clock_gettime, "clock_gettime");  // last: it marks the record complete
  gLooking = false;
  return gFunctions;
}

bool inBootstrap(const void* p) {
  return p >= gBootstrap && p < gBootstrap + sizeof gBootstrap;
}

void* bootstrapAlloc(size_t size) {
  size = (size + 15) & ~size_t{15};
  if (size > sizeof gBootstrap - gBootstrapUsed) return nullptr;
  void* p = gBootstrap + gBootstrapUsed;
  gBootstrapUsed += size;
  return p;
}

bool isLibraryName(const char* name) {
  static const char* const kNames[] = {"/libc.so",    "/ld-linux",    "/libasan.so",
                                       "/libtsan.so", "/libubsan.so", "/liblsan.so"};
  for (const char* n : kNames) {
    if (strstr(name, n)) return true;
  }
  return false;
}

int collectLibraryCode(struct dl_phdr_info* info, size_t, void*) {
  if (!info->dlpi_name || !isLibraryName(info->dlpi_name)) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
    if (gLibraryRanges == static_cast<int>(sizeof gLibraryCode / sizeof gLibraryCode[0])) break;
    const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    gLibraryCode[gLibraryRanges++] = {begin, begin + ph.p_memsz};
  }
  return 0;
}

// Before main, while nothing else runs: the dynamic linker's lock that dl_iterate_phdr takes
// may be held by whoever calls malloc later.
__attribute__((constructor(101))) void findLibraryCode() {
  dl_iterate_phdr(collectLibraryCode, nullptr);
}

}  // namespace

void* malloc(size_t size) {
  if (gLooking) return bootstrapAlloc(size);
  return functions().malloc(size);
}

void free(void* p) {
  if (gLooking || inBootstrap(p)) return;
  functions().free(p);
}

void* calloc(size_t count, size_t size) {
  if (gLooking) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return bootstrapAlloc(count * size);  // static, so already zero
  }
  return functions().calloc(count, size);
}

void* realloc(void* p, size_t size) {
  if (inBootstrap(p)) {
    void* q = malloc(size);
    const size_t left = static_cast<size_t>(gBootstrap + sizeof gBootstrap - static_cast<char*>(p));
    if (q) memcpy(q, p, size < left ? size : left);
    return q;
  }
  if (gLooking) return p ? nullptr : bootstrapAlloc(size);
  return functions().realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
  if (gLooking) {
    if (alignment > 16) return nullptr;
    return bootstrapAlloc(size);
  }
  return functions().memalign(alignment, size);
}

size_t malloc_usable_size(void* p) {
  if (gLooking || inBootstrap(p)) return 0;
  return functions().malloc_usable_size(p);
}

void exit(int status) {
  functions().exit(status);
  __builtin_unreachable();
}

void _exit(int status) {
  functions()._exit(status);
  __builtin_unreachable();
}

int cxa_atexit(void (*fn)(void*), void* arg, void* dso) {
  return functions().cxa_atexit(fn, arg, dso);
}

int gettimeofday(struct timeval* tv, void* tz) {
  return functions().gettimeofday(tv, tz);
}

int clock_gettime(clockid_t clock, struct timespec* ts) {
  return functions().clock_gettime(clock, ts);
}

bool isLibraryCode(const void* code) {
  const auto a = reinterpret_cast<uintptr_t>(code);
  for (int i = 0; i < gLibraryRanges; ++i) {
    if (a >= gLibraryCode[i].begin && a < gLibraryCode[i].end) return true;
  }
  return false;
}

}  // namespace hostlibc
