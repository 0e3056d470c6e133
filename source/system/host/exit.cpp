// Exit, the process's static destructors and constructors, on the host (process_code.h).
//
// `exit` from the process's own code does what the console's C library does: it runs what the
// process registered with atexit (C++ static destructors among them), then `_exit`, which
// takes the runtime's exit hook and so the exit sequence: the objects' destructors, __appExit,
// the heaps, the handles, the loader or the end of the process. `_exit` and `_Exit` take the
// hook without the atexit list; `quick_exit` runs the at_quick_exit list instead (the host C
// library's own would end the host program with its internal _exit). Returning from main is
// calling exit. Only one thread goes that way (claimExit.cpp). Elsewhere these are the host
// program's own.
//
// What the process's code registers to run at exit (C++ static destructors, atexit) is kept
// here, in the process's data, and run by the exit sequence; registrations from any other
// code are the host program's. Constructors and destructors that the linker collected from
// the process's objects run at the same points, and only there: an unprioritised constructor
// of the process's is no constructor of the host program's (sanitizers' prioritised ones are).
#include <stdlib.h>

#include <3ds/svc.h>

#include "internal.h"
#include "system/host/host_libc.h"
#include "system/host/process_code.h"

extern "C" {
// Bounds from process_image.ld; weak, since a host program may link the runtime without it.
extern char __quill_process_text_start[] __attribute__((weak));
extern char __quill_process_text_end[] __attribute__((weak));
typedef void (*ImageFunction)(void);
extern ImageFunction __quill_process_init_array_start[] __attribute__((weak));
extern ImageFunction __quill_process_init_array_end[] __attribute__((weak));
extern ImageFunction __quill_process_fini_array_start[] __attribute__((weak));
extern ImageFunction __quill_process_fini_array_end[] __attribute__((weak));
extern void* __dso_handle;
}

namespace {

struct AtExit {
  void (*fn)(void*);
  void* arg;
};

// As many as the console's C library keeps without allocating, and more.
constexpr int kMaxAtExit = 256;

// Handlers run last registered first; one may register another, or call exit: each entry
// leaves the list before it runs.
struct ExitList {
  AtExit entries[kMaxAtExit];
  int count;

  int add(void (*fn)(void*), void* arg) {
    if (count == kMaxAtExit) return -1;
    entries[count++] = {fn, arg};
    return 0;
  }

  void run() {
    while (count > 0) {
      const AtExit last = entries[--count];
      last.fn(last.arg);
    }
  }
};

ExitList gAtExit;
ExitList gAtQuickExit;

bool forProcess(const void* caller) {
  return inProcessCode() && isProcessCode(caller);
}

}  // namespace

bool isProcessCode(const void* code) {
  return code >= __quill_process_text_start && code < __quill_process_text_end;
}

void runProcessConstructors() {
  for (ImageFunction* f = __quill_process_init_array_start; f < __quill_process_init_array_end;
       ++f) {
    (*f)();
  }
}

void runProcessAtExit() {
  gAtExit.run();
}

void runProcessDestructors() {
  for (ImageFunction* f = __quill_process_fini_array_end; f > __quill_process_fini_array_start;) {
    (*--f)();
  }
}

extern "C" {

[[noreturn]] void _exit(int status) noexcept {
  if (inProcessCode()) {
    __quillrt_claimExit();
    if (__syscalls.exit) __syscalls.exit(status);
    svcExitProcess();
  }
  hostlibc::_exit(status);
}

void _Exit(int status) noexcept {
  _exit(status);
}

void exit(int status) noexcept {
  if (inProcessCode()) {
    __quillrt_claimExit();
    runProcessAtExit();
    _exit(status);
  }
  hostlibc::exit(status);
}

void quick_exit(int status) noexcept {
  if (inProcessCode()) {
    __quillrt_claimExit();
    gAtQuickExit.run();
    _exit(status);
  }
  HOST(quick_exit)(status);
  __builtin_unreachable();
}

int __cxa_atexit(void (*fn)(void*), void* arg, void* dso) noexcept {
  if (forProcess(__builtin_return_address(0))) return gAtExit.add(fn, arg);
  return hostlibc::cxa_atexit(fn, arg, dso);
}

int atexit(void (*fn)(void)) noexcept {
  auto asCxa = reinterpret_cast<void (*)(void*)>(fn);
  if (forProcess(__builtin_return_address(0))) return gAtExit.add(asCxa, nullptr);
  return hostlibc::cxa_atexit(asCxa, nullptr, &__dso_handle);
}

}  // extern "C"

// The host C library declares it with C++ linkage under its C name.
int at_quick_exit(void (*fn)(void)) noexcept {
  auto asCxa = reinterpret_cast<void (*)(void*)>(fn);
  if (forProcess(__builtin_return_address(0))) return gAtQuickExit.add(asCxa, nullptr);
  return HOST(at_quick_exit)(fn);
}

// Start-up refers to this, so the linker takes this file whatever else defines its functions.
extern "C" const int __quillrt_layer_exit = 1;
