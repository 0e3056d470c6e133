// The entry code and the machine-tied ends of start-up and exit, on the host.
//
// The loader calls __quill_host_entry (word 0 of the parameter block) on the simulated main
// thread, on a stack the simulator gives, with the loader's return function as its argument.
// The steps that belong to the machine are not performed here, because the host program loader
// and the C library own the machine and have already done their equivalent for the whole host
// program (of which the runtime is a part, beside the simulator):
//   - the zero-initialised data was cleared when the host program started;
//   - the stack stays where the simulator put it;
//   - static constructors ran before the host's main, and destructors run at its exit.
// What those steps would have acted on is computed as on the console and recorded in
// __quillrt_startup. The runtime's own state that the console's clearing resets for every
// process is reset by hand, since one host program may run several processes in turn.
#include <stdlib.h>

#include <3ds.h>

#include "internal.h"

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

void recordDataClearing() {
  __quillrt_startup.bssStart = reinterpret_cast<uintptr_t>(__bss_start);
  __quillrt_startup.bssClearLength = (static_cast<u32>(_end - __bss_start) + 3) & ~3u;
}

// Records of detached threads a previous process left behind: their handles died with that
// process, only their host memory is left to release.
void forgetPreviousProcess() {
  Thread thread = threadReapList;
  threadReapList = nullptr;
  while (thread != nullptr) {
    Thread next = thread->reapNext;
    free(thread);
    thread = next;
  }
}

__attribute__((noinline)) void initSystem(voidfn retAddr) {
  saved_stack[0] = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  saved_stack[1] = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  __quillrt_init(retAddr);
  __system_placeMainStack();
  __appInit();
}

}  // namespace

extern "C" {

void __quill_host_entry(voidfn loader_return) {
  recordDataClearing();
  forgetPreviousProcess();
  initSystem(loader_return);
  if (__quillrt_app_main == nullptr) __quillrt_panic("start-up: the program has no app main");
  __vexo_exit(__quillrt_app_main(__system_argc, __system_argv));
}

void __vexo_exit(int rc) {
  __appExit();
  __quillrt_exit(rc);
}

}  // extern "C"
