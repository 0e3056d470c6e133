#include "sim/host/host_image.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

#include "sim/kernel/address_map.h"

// Bounds the GNU linker defines for a non-PIE executable.
extern "C" char __executable_start[];
extern "C" char end[];

// The process's writable data, as process_image.ld collects it. Weak: a host program that
// links no such script has none, and nothing to restore.
extern "C" char __quill_process_data_start[] __attribute__((weak));
extern "C" char __quill_process_data_end[] __attribute__((weak));
extern "C" char __quill_process_bss_start[] __attribute__((weak));
extern "C" char __quill_process_bss_end[] __attribute__((weak));

namespace quill::sim {

namespace {

char* gPristine = nullptr;

size_t dataSize() {
  return static_cast<size_t>(__quill_process_data_end - __quill_process_data_start);
}

// The process's data holds its sanitizer redzones and words its threads used without the
// simulator; it is copied as plain memory, as the kernel touches process memory.
__attribute__((no_sanitize("address", "thread"), noinline)) void copyBytes(char* to,
                                                                           const char* from,
                                                                           size_t n) {
  auto* d = reinterpret_cast<volatile char*>(to);
  for (size_t i = 0; i < n; ++i) d[i] = from[i];
}

__attribute__((no_sanitize("address", "thread"), noinline)) void zeroBytes(char* to, size_t n) {
  auto* d = reinterpret_cast<volatile char*>(to);
  for (size_t i = 0; i < n; ++i) d[i] = 0;
}

// The copy is taken before anything of the host program runs: before its constructors, and
// before any process. (Not with malloc: that is the runtime's, whose data this is.)
void takePristineCopy(int, char**, char**) {
  const size_t n = dataSize();
  if (n == 0) return;
  void* copy = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (copy == MAP_FAILED) {
    std::fprintf(stderr, "simulator: no memory for the process image's data\n");
    std::abort();
  }
  gPristine = static_cast<char*>(copy);
  copyBytes(gPristine, __quill_process_data_start, n);
}

__attribute__((section(".preinit_array"),
               used)) void (*const kTakePristineCopy)(int, char**, char**) = takePristineCopy;

}  // namespace

void addHostImage(GuestMemory& memory) {
  const auto start = reinterpret_cast<uintptr_t>(__executable_start);
  const auto imageEnd = reinterpret_cast<uintptr_t>(end);
  memory.adoptHostMapping(start, imageEnd - start, "image");
}

void loadFreshProcessData() {
  if (gPristine) copyBytes(__quill_process_data_start, gPristine, dataSize());
  zeroBytes(__quill_process_bss_start,
            static_cast<size_t>(__quill_process_bss_end - __quill_process_bss_start));
}

}  // namespace quill::sim
