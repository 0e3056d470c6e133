// Exit, the process's static destructors and constructors, on the host (process_code.h).
//
// `exit` from the process's own code does what the console's C library does: it runs what the
// process registered with atexit (C++ static destructors among them), then `_exit`, which
// takes the runtime's exit hook and so the exit sequence: the objects' destructors, __appExit,
// the heaps, the handles, the loader or the end of the process. `_exit` and `_Exit` take the
// hook without the atexit list. Returning from main is calling exit. Only one thread goes that
// way (claimExit.cpp). Elsewhere these are the host program's own.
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
AtExit gAtExit[kMaxAtExit];
int gAtExitCount;

bool forProcess(const void* caller) {
  return inProcessCode() && isProcessCode(caller);
}

int registerForProcess(void (*fn)(void*), void* arg) {
  if (gAtExitCount == kMaxAtExit) return -1;
  gAtExit[gAtExitCount++] = {fn, arg};
  return 0;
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
  // One may register another, or call exit: each entry leaves the list before it runs.
  while (gAtExitCount > 0) {
    const AtExit last = gAtExit[--gAtExitCount];
    last.fn(last.arg);
  }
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

int __cxa_atexit(void (*fn)(void*), void* arg, void* dso) noexcept {
  if (forProcess(__builtin_return_address(0))) return registerForProcess(fn, arg);
  return hostlibc::cxa_atexit(fn, arg, dso);
}

int atexit(void (*fn)(void)) noexcept {
  auto asCxa = reinterpret_cast<void (*)(void*)>(fn);
  if (forProcess(__builtin_return_address(0))) return registerForProcess(asCxa, nullptr);
  return hostlibc::cxa_atexit(asCxa, nullptr, &__dso_handle);
}

}  // extern "C"

// Start-up refers to this, so the linker takes this file whatever else defines its functions.
extern "C" const int __quillrt_layer_exit = 1;
