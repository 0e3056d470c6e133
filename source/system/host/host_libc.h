// The host C library's own functions, beneath the runtime's layer of the same names.
//
// On the host the runtime defines malloc, free, exit, time and their kin in the executable,
// which takes them over for the whole host program: the process's code then gets the
// console's behaviour (the application heap, the simulated clock, the runtime's exit), and
// everyone else gets the host C library's own, reached here. Under a sanitizer "the host C
// library's own" is the sanitizer's interceptor, which comes next in the lookup order.
#pragma once

#include <stddef.h>
#include <sys/time.h>
#include <time.h>

#include "system/host/edge.h"

// Host state that belongs to the host program rather than to a process: it lives outside the
// process's data, which the loader restores before every process.
#define QUILL_HOST_STATE __attribute__((section(".quill_host_state")))

namespace hostlibc {

void* malloc(size_t size);
void free(void* p);
void* calloc(size_t count, size_t size);
void* realloc(void* p, size_t size);
void* memalign(size_t alignment, size_t size);
size_t malloc_usable_size(void* p);
[[noreturn]] void exit(int status);
[[noreturn]] void _exit(int status);
int cxa_atexit(void (*fn)(void*), void* arg, void* dso);
int gettimeofday(struct timeval* tv, void* tz);
int clock_gettime(clockid_t clock, struct timespec* ts);

// Whether `code` (a return address) belongs to the host C library, the dynamic linker or a
// sanitizer's runtime: code that allocates for its own state, which outlives any process.
bool isLibraryCode(const void* code);

}  // namespace hostlibc

// Whether the caller runs as the process's own code (see edge.h).
static inline bool inProcessCode(void) {
  return __quill_host_in_process != 0;
}
