// An app that ends the way its first argument says, so the front end's exit statuses and
// reports can be checked on whole runs, the host build's and the console build's alike
// (tests/system/endings.cmake).
// The assert row needs assert whatever the build type says.
#undef NDEBUG
#include <assert.h>
#include <limits.h>
#include <math.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <3ds.h>

#include <atomic>

// Divisors in thread-local storage, which the division reads straight from memory through a
// segment prefix on the host (`idivl %fs:...`). Not volatile, which would load them into a
// register first, and seen from outside, so the compiler cannot know they stay zero.
thread_local int tlsZero = 0;
thread_local long long tlsLongZero = 0;

namespace {

void say(const char* text) {
  svcOutputDebugString(text, static_cast<s32>(strlen(text)));
}

std::atomic<bool> spinning;

// Spins on core 1 without ever calling the kernel.
void spin(void*) {
  spinning = true;
  volatile unsigned counter = 0;
  for (;;) counter = counter + 1;
}

// Nobody ever sets it.
volatile bool released;

// Spins on core 1 without calling the kernel, on a variable nobody else writes: its registers
// and the memory come back to the same state at every round.
void spinStill(void*) {
  spinning = true;
  while (!released) {
  }
}

// 16 MiB in one printf on the console: a computation that makes no kernel call for more than
// 10 seconds of the console's time, and ends.
void printLongText() {
  constexpr size_t kBytes = size_t{16} << 20, kLine = 64;
  gfxInitDefault();
  consoleInit(GFX_TOP, nullptr);
  char* text = static_cast<char*>(malloc(kBytes + 1));
  if (!text) return;
  for (size_t i = 0; i < kBytes; i++)
    text[i] = i % kLine == kLine - 1 ? '\n' : static_cast<char>('a' + i % 26);
  text[kBytes] = '\0';
  printf("%s", text);
  free(text);
  gfxExit();
  say("printed 16 MiB");
}

__attribute__((noinline)) void writeThroughAWildPointer() {
  *reinterpret_cast<volatile int*>(uintptr_t{0x1234}) = 1;
}

// Said on the way out, whichever way main leaves: returning, or exit.
struct Goodbye {
  ~Goodbye() { say("a static destructor says goodbye"); }
} goodbye;

void sayAtExit() {
  say("an atexit handler says goodbye");
}

// Conversions C leaves undefined, which each build does as its processor does (the README's
// table): out-of-range and NaN values to integers, and how a NaN made by 0.0/0.0 prints.
__attribute__((no_sanitize("undefined"))) void convert() {
  volatile double nan = NAN, big = 1e20, minusBig = -1e20, minusOne = -1.0, zero = 0.0;
  char line[300];
  snprintf(line, sizeof line,
           "(int)NaN=%d (int)1e20=%d (int)-1e20=%d (unsigned)-1.0=%u (unsigned)1e20=%u "
           "(long long)NaN=%lld (long long)1e20=%lld 0.0/0.0=%f -(0.0/0.0)=%f",
           static_cast<int>(nan), static_cast<int>(big), static_cast<int>(minusBig),
           static_cast<unsigned>(minusOne), static_cast<unsigned>(big),
           static_cast<long long>(nan), static_cast<long long>(big), zero / zero, -(zero / zero));
  say(line);
}

void sayAtQuickExit() {
  say("an at_quick_exit handler says goodbye");
}

// What the console's C library gives for divisions by zero and the one signed overflow: the
// host build must give the same (the host's CPU would trap). The sanitizer build's checks would
// stop at the first one before the CPU saw it.
__attribute__((no_sanitize("undefined"))) void divide() {
  volatile int zero = 0, minusOne = -1, seven = 7, minusSeven = -7, minInt = INT_MIN;
  volatile unsigned uzero = 0, useven = 7;
  volatile long long lzero = 0, lseven = 7, lminusSeven = -7;
  char line[256];
  snprintf(line, sizeof line,
           "7/0=%d -7/0=%d 0/0=%d 7%%0=%d 7u/0=%u 7u%%0=%u min/-1=%d min%%-1=%d 7ll/0=%lld "
           "-7ll/0=%lld 7ll%%0=%lld tls 7/0=%d -7ll/0=%lld",
           seven / zero, minusSeven / zero, zero / zero, seven % zero, useven / uzero,
           useven % uzero, minInt / minusOne, minInt % minusOne, lseven / lzero,
           lminusSeven / lzero, lseven % lzero, seven / tlsZero, lminusSeven / tlsLongZero);
  say(line);
}

std::atomic<bool> go;

// Waits on the other core for main's word, then exits at the same moment main does.
void exitTogether(void*) {
  while (!go) {
  }
  exit(5);
}

}  // namespace

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "";
  atexit(sayAtExit);
  // "spin" or "spin-still" first: a thread on core 1 spins (counting, or standing still) while
  // main goes on with the next argument.
  Thread spinner = nullptr;
  const bool still = strcmp(how, "spin-still") == 0;
  if (still || strcmp(how, "spin") == 0) {
    spinner = threadCreate(still ? spinStill : spin, nullptr, 4096, 0x30, 1, false);
    while (!spinning) {
    }
    how = argc > 2 ? argv[2] : "";
  }
  if (strcmp(how, "join") == 0) {
    threadJoin(spinner, U64_MAX);
  } else if (strcmp(how, "crash") == 0) {
    say("about to crash");
    writeThroughAWildPointer();
  } else if (strcmp(how, "busy-wait") == 0) {
    const u64 start = svcGetSystemTick();
    while (svcGetSystemTick() - start < SYSCLOCK_ARM11 / 1000) {
    }
    say("waited 1 ms");
  } else if (strcmp(how, "sleep") == 0) {
    svcSleepThread(1000000);
    say("slept 1 ms");
    // Not through main's return: the exit sequence would free the heap that holds a spinner's
    // stack under it (on the console build, where thread stacks are the app's).
    if (spinner) svcExitProcess();
  } else if (strcmp(how, "sleep-break") == 0) {
    svcSleepThread(1000000);
    svcBreak(USERBREAK_USER);
  } else if (strcmp(how, "sleep-forever") == 0) {
    const u64 start = svcGetSystemTick();
    svcSleepThread(INT64_MAX);
    char line[80];
    snprintf(line, sizeof line, "slept %llu seconds",
             static_cast<unsigned long long>((svcGetSystemTick() - start) / SYSCLOCK_ARM11));
    say(line);
  } else if (strcmp(how, "wait-forever-less-one") == 0) {
    Handle never;
    svcCreateEvent(&never, RESET_ONESHOT);
    const Result rc = svcWaitSynchronization(never, INT64_MAX - 1);
    say(rc == static_cast<Result>(0x09401BFE) ? "the wait timed out" : "the wait did not time out");
    svcCloseHandle(never);
  } else if (strcmp(how, "deadlock") == 0) {
    Handle never;
    svcCreateEvent(&never, RESET_ONESHOT);
    svcWaitSynchronization(never, -1);
  } else if (strcmp(how, "break") == 0) {
    svcBreak(USERBREAK_ASSERT);
  } else if (strcmp(how, "bad-address") == 0) {
    svcOutputDebugString(reinterpret_cast<const char*>(0x1000), 4);
  } else if (strcmp(how, "lookup") == 0) {
    Handle session = 0;
    char line[48];
    snprintf(
        line, sizeof line, "fs:USER lookup: %08lx",
        static_cast<unsigned long>(static_cast<u32>(srvGetServiceHandle(&session, "fs:USER"))));
    say(line);
  } else if (strcmp(how, "exit") == 0) {
    say("leaving through svcExitProcess");
    svcExitProcess();
  } else if (strcmp(how, "exit-3") == 0) {
    exit(3);
  } else if (strcmp(how, "_Exit-3") == 0) {
    _Exit(3);
  } else if (strcmp(how, "quick_exit-4") == 0) {
    at_quick_exit(sayAtQuickExit);
    quick_exit(4);
  } else if (strcmp(how, "abort") == 0) {
    abort();
  } else if (strcmp(how, "assert") == 0) {
    assert(argc == 42);
  } else if (strcmp(how, "raise-term") == 0) {
    raise(SIGTERM);
  } else if (strcmp(how, "raise-segv") == 0) {
    raise(SIGSEGV);
  } else if (strcmp(how, "breakpoint") == 0) {
#if defined(__arm__)
    __asm__ volatile("bkpt #0x42");
#else
    __asm__ volatile("int3");
#endif
  } else if (strcmp(how, "divide") == 0) {
    divide();
  } else if (strcmp(how, "convert") == 0) {
    convert();
  } else if (strcmp(how, "long-printf") == 0) {
    printLongText();
  } else if (strcmp(how, "calloc-overflow") == 0) {
    volatile size_t count = size_t{1} << 31;  // unknown to the compiler, which would refuse it
    void* p = calloc(count, 4);
    say(p == nullptr ? "calloc refused the product" : "calloc gave a block");
    free(p);
  } else if (strcmp(how, "frame-loop") == 0) {
    // A frame loop as apps write it: with the applet manager refused, it must still run.
    for (int frames = 0; aptMainLoop() && frames < 3; frames++) svcSleepThread(16000000);
    say("the frame loop ran");
  } else if (strcmp(how, "gpu-loop") == 0) {
    gfxInitDefault();
    while (aptMainLoop()) gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
    gfxExit();
  } else if (strcmp(how, "read-only-buffer") == 0) {
    // The reply's byte is to land in the app's read-only data.
    static const u8 kReadOnly[4] = {1, 2, 3, 4};
    u8 in = 0;
    u32 out = 0;
    aptOpenSession();
    APT_AppletUtility(&out, 4, 1, &in, 1, const_cast<u8*>(kReadOnly));
    aptCloseSession();
  } else if (strcmp(how, "debug-bytes") == 0) {
    static const char kText[] = "red\x1b[31m\rgone\0after the nul\x07";
    svcOutputDebugString(kText, sizeof kText - 1);
  } else if (strcmp(how, "exit-together") == 0) {
    threadCreate(exitTogether, nullptr, 4096, 0x30, 1, false);
    go = true;
    exit(5);
  }
  say("main returns");
  return 0;
}
