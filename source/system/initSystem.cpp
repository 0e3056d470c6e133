// Process start-up, the part both targets share.
//
// Principle of operation. The loader calls the entry point at the executable's first byte,
// which jumps over the parameter block (see <3ds/env.h>) to the entry code:
//
//   1. the zero-initialised data is cleared (ClearMem over __bss_start__..__bss_end__);
//   2. the entry stack pointer and the return address into the entry code are kept in
//      saved_stack, for the way out;
//   3. __quillrt_init: the loader's return address is kept if a loader filled the block, the
//      address arbiter is created, the runtime library's hooks and the main thread's variables
//      are installed, the application and linear heaps are reserved and the argument list is
//      copied to the bottom of the application heap;
//   4. the main thread's stack moves into the application heap, right above the argument copy,
//      and the runtime library's heap begins above it;
//   5. __appInit brings the services up, the static constructors run, and main is entered with
//      __vexo_exit as its return address.
//
// Nothing before step 4 may allocate through the runtime library: its break starts at
// fake_heap_start, which only step 4 leaves where it belongs. Steps 1, 2, 4 and the
// constructors are tied to the machine (system/arm/); on the host the program loader and the C
// library have done their equivalent, and system/host/ records what they would have been.
#include "internal.h"

#include <3ds/env.h>

extern "C" {

voidfn __system_retAddr;
uintptr_t saved_stack[2];
StartupRecord __quillrt_startup;

void __quillrt_init(voidfn retAddr) {
  __system_retAddr = envIsHomebrew() ? retAddr : nullptr;
  // Without its arbiter no lock of the process could sleep or wake; stop here rather than at
  // the first contended lock.
  const Result arbiter = __sync_init();
  if (R_FAILED(arbiter)) {
    __quillrt_panic("start-up: no address arbiter for the locks (the kernel answered 0x%x)",
                    static_cast<u32>(arbiter));
  }
  __system_initSyscalls();
  __system_allocateHeaps();
  __system_initArgv();
}

}  // extern "C"
