// What only a console build can show: the start-up's machine-level steps (zero-initialised
// data, the main thread's stack in the application heap, thread-local variables per thread,
// errno) as the app sees them, and a fault of each kind the CPU raises. The first argument says
// which; each check prints one line the test matches.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <3ds.h>

extern "C" {
// The runtime's process globals and the linker's bounds of the zero-initialised data.
extern char** __system_argv;
extern int __system_argc;
extern char* fake_heap_start;
extern u32 __vexo_heap, __vexo_heap_size;
extern u32 __stacksize__;
extern char __bss_start__[], __bss_end__[];
}

namespace {

void say(const char* text) {
  svcOutputDebugString(text, static_cast<s32>(strlen(text)));
}

char zeroed[4096];
thread_local int tlsInitialised = 7;
thread_local int tlsZeroed;
const u32 readOnly[4] = {1, 2, 3, 4};

void checkBss() {
  bool allZero = true;
  for (char c : zeroed) allZero = allZero && c == 0;
  char line[96];
  snprintf(line, sizeof line, "bss: %s, %u bytes", allZero ? "zero" : "NOT ZERO",
           static_cast<unsigned>(__bss_end__ - __bss_start__));
  say(line);
}

// The stack moved to just above the argument copy at the heap's base: its top is the copy's end
// plus the stack size, rounded up to 8, and main runs just below it.
void checkStack(int argc, char** argv, const void* mainFrame) {
  const char* copyEnd = argc > 0 ? argv[argc - 1] + strlen(argv[argc - 1]) + 1
                                 : reinterpret_cast<const char*>(argv + 1);
  const uintptr_t top = (reinterpret_cast<uintptr_t>(copyEnd) + __stacksize__ + 7) & ~uintptr_t{7};
  const auto frame = reinterpret_cast<uintptr_t>(mainFrame);
  const bool inHeap = frame >= __vexo_heap && frame < __vexo_heap + __vexo_heap_size;
  const bool atTop =
      top == reinterpret_cast<uintptr_t>(fake_heap_start) && frame < top && top - frame < 0x200;
  char line[128];
  snprintf(line, sizeof line, "stack: argv at heap base %s, %s, %s",
           reinterpret_cast<uintptr_t>(argv) == __vexo_heap ? "yes" : "no",
           inHeap ? "in the heap" : "OUTSIDE THE HEAP",
           atTop ? "at the computed top" : "ELSEWHERE");
  say(line);
}

struct TlsSeen {
  int initialised, zeroed;
  int errnoSeen;
};

void tlsThread(void* arg) {
  auto* seen = static_cast<TlsSeen*>(arg);
  seen->initialised = tlsInitialised;
  seen->zeroed = tlsZeroed;
  tlsInitialised = 2;
  tlsZeroed = 3;
  errno = 0;
  strtol("99999999999999999999", nullptr, 10);
  seen->errnoSeen = errno;
}

void checkThreadLocals() {
  tlsInitialised = 1;
  tlsZeroed = 5;
  errno = 0;
  TlsSeen seen{};
  Thread t = threadCreate(tlsThread, &seen, 0x2000, 0x30, 0, false);
  threadJoin(t, U64_MAX);
  threadFree(t);
  char line[128];
  snprintf(line, sizeof line, "tls: thread started with %d and %d, main still has %d and %d",
           seen.initialised, seen.zeroed, tlsInitialised, tlsZeroed);
  say(line);
  // newlib keeps errno in one record for the whole process (it is built without per-thread
  // records), so the thread's ERANGE shows in main too.
  snprintf(line, sizeof line, "errno: thread saw %s, main sees %s",
           seen.errnoSeen == ERANGE ? "ERANGE" : "other", errno == ERANGE ? "ERANGE" : "other");
  say(line);
}

__attribute__((noinline)) void undefinedInstruction() {
  asm volatile(".word 0xe7f000f0");
}

__attribute__((noinline)) void jumpNowhere() {
  reinterpret_cast<void (*)()>(uintptr_t{0x00000400})();
}

// Each faulting access comes after other instructions of its block, in registers of its own,
// so the report's instruction bytes show that the access itself is named.
__attribute__((noinline)) void writeReadOnly() {
  asm volatile(
      "mov r0, %0\n\t"
      "mov r1, #7\n\t"
      "add r1, r1, #1\n\t"
      "str r1, [r0]\n\t"  // e5801000
      :
      : "r"(readOnly)
      : "r0", "r1", "memory");
}

__attribute__((noinline)) void readUnmapped() {
  asm volatile(
      "mov r0, #0x1200\n\t"
      "add r0, r0, #0x30\n\t"
      "ldr r2, [r0, #4]\n\t"  // e5902004
      :
      :
      : "r0", "r2", "memory");
}

__attribute__((noinline)) void breakpoint() {
  asm volatile("bkpt #0x1234");
}

// Writing the system control register is for the kernel: undefined in user mode.
__attribute__((noinline)) void privilegedCoprocessorOperation() {
  asm volatile("mcr p15, 0, %0, c1, c0, 0" : : "r"(0));
}

__attribute__((noinline)) void unalignedExclusive() {
  static u32 words[2];
  s32 value;
  asm volatile("ldrex %0, [%1]" : "=r"(value) : "r"(reinterpret_cast<char*>(words) + 2));
}

}  // namespace

int main(int argc, char** argv) {
  int frame = 0;
  const char* what = argc > 0 ? argv[0] : "";
  if (strcmp(what, "startup") == 0) {
    checkBss();
    checkStack(argc, argv, &frame);
    checkThreadLocals();
  } else if (strcmp(what, "undefined") == 0) {
    undefinedInstruction();
  } else if (strcmp(what, "fetch") == 0) {
    jumpNowhere();
  } else if (strcmp(what, "read-only") == 0) {
    writeReadOnly();
  } else if (strcmp(what, "exclusive") == 0) {
    unalignedExclusive();
  } else if (strcmp(what, "read") == 0) {
    readUnmapped();
  } else if (strcmp(what, "bkpt") == 0) {
    breakpoint();
  } else if (strcmp(what, "privileged") == 0) {
    privilegedCoprocessorOperation();
  }
  return 0;
}
