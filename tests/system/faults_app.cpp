// An app that ends the way its first argument says, so the front end's exit statuses and
// reports can be checked on whole runs.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <3ds.h>

#include <atomic>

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

__attribute__((noinline)) void writeThroughAWildPointer() {
  *reinterpret_cast<volatile int*>(uintptr_t{0x1234}) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* how = argc > 0 ? argv[0] : "";
  // "spin" first: a thread on core 1 spins while main goes on with the next argument.
  Thread spinner = nullptr;
  if (strcmp(how, "spin") == 0) {
    spinner = threadCreate(spin, nullptr, 4096, 0x30, 1, false);
    while (!spinning) {
    }
    how = argc > 1 ? argv[1] : "";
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
  }
  say("main returns");
  return 0;
}
