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

// The next definition of `name` after the executable's own (dlsym's RTLD_NEXT).
void* lookUpNext(const char* name);

// Whether `code` (a return address) belongs to the host C library, the dynamic linker or a
// sanitizer's runtime: code that allocates for its own state, which outlives any process.
bool isLibraryCode(const void* code);

// The host's own `fn`, looked up on first use (`slot` keeps it): for the calls the runtime
// takes over that start-up does not need, where HOST(name) is enough.
template <typename F>
F next(F* slot, const char* name) {
  F f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (f == nullptr) {
    f = reinterpret_cast<F>(lookUpNext(name));
    __atomic_store_n(slot, f, __ATOMIC_RELEASE);
  }
  return f;
}

}  // namespace hostlibc

// The host C library's (or a sanitizer's) own function `name`, beneath the runtime's.
#define HOST(name)                                  \
  ([]() {                                           \
    QUILL_HOST_STATE static decltype(&::name) slot; \
    return hostlibc::next(&slot, #name);            \
  }())

// Whether the caller runs as the process's own code (see edge.h).
static inline bool inProcessCode(void) {
  return __quill_host_in_process != 0;
}
