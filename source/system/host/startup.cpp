// The entry code and the machine-tied ends of start-up and exit, on the host.
//
// The loader calls __quill_host_entry (word 0 of the parameter block) on the simulated main
// thread, on a stack the simulator gives, with the loader's return function as its argument.
// Before that it has restored the writable data of the runtime's and the app's objects to what
// the executable holds (process_code.h), as a loader loading a fresh image would: the clearing
// of their zero-initialised data is done, and only recorded here. The stack stays where the
// simulator put it; its move is computed and recorded as on the console. The static
// constructors of the runtime's and the app's objects run here, after __appInit, and their
// destructors in __vexo_exit; the host program's own ran before its main as usual.

#include <stdlib.h>

#include <3ds.h>

#include "internal.h"
#include "system/host/edge.h"
#include "system/host/process_code.h"

extern "C" {
// The host image's zero-initialised data, as the GNU linker marks it.
extern char __bss_start[], _end[];
// The call into the app: the front end defines it as a call of the app's own main, test
// binaries as a call of the running test's body. Host programs that link the runtime without
// running an app (unit tests of single modules) have none; the reference is weak so that they
// still link.
int __quillrt_app_main(int argc, char** argv) __attribute__((weak));
}

namespace {

// The runtime's layer of C library functions (process_code.h) replaces the host C library's
// for the whole program. A sanitizer's runtime is linked before the runtime and defines some
// of the same functions, so the linker would not take the layer's files for their sake: start-up
// refers to each of them instead.
extern "C" const int __quillrt_layer_malloc, __quillrt_layer_new, __quillrt_layer_exit,
    __quillrt_layer_time;
[[maybe_unused]] __attribute__((used)) const int* const kHostLayer[] = {
    &__quillrt_layer_malloc, &__quillrt_layer_new, &__quillrt_layer_exit, &__quillrt_layer_time};

void recordDataClearing() {
  __quillrt_startup.bssStart = reinterpret_cast<uintptr_t>(__bss_start);
  __quillrt_startup.bssClearLength = (static_cast<u32>(_end - __bss_start) + 3) & ~3u;
}

__attribute__((noinline)) void initSystem(voidfn retAddr) {
  saved_stack[0] = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  saved_stack[1] = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  __quillrt_init(retAddr);
  __system_placeMainStack();
  __appInit();
  runProcessConstructors();
}

}  // namespace

extern "C" {

void __quill_host_entry(voidfn loader_return) {
  recordDataClearing();
  __quillrt_routeStandardStreams(_impure_ptr);
  initSystem(loader_return);
  if (__quillrt_app_main == nullptr) __quillrt_panic("start-up: the program has no app main");
  // Returning from main is calling exit, as on the console.
  exit(__quillrt_app_main(__system_argc, __system_argv));
}

void __vexo_exit(int rc) {
  __quill_host_exit_code(rc);
  runProcessDestructors();
  __appExit();
  __quillrt_restoreStandardStreams();
  closeApplicationHeap();
  __quillrt_exit(rc);
}

}  // extern "C"
