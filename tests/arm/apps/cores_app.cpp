// Time counted in instructions and both cores taking turns, as a console build sees them. The
// first argument says which check; each prints one line the test matches.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <3ds.h>

namespace {

constexpr u64 kKernelCallTicks = 268;
constexpr u64 kTicksPerFrame = u64{SYSCLOCK_ARM11} * 100 / 5983;  // 59.83 frames a second

void say(const char* text) {
  svcOutputDebugString(text, static_cast<s32>(strlen(text)));
}

// Runs `loops` (at least 1) rounds of a loop of two instructions.
void spend(u32 loops) {
  asm volatile(
      "1: subs %0, %0, #1\n\t"
      "bne 1b"
      : "+r"(loops)
      :
      : "cc");
}

// Between the two svcGetSystemTick calls run two moves that keep the first tick, two
// instructions that set the loop's counter to 1000000, the loop's 2000000 and the second svc;
// the second call costs one kernel call besides.
void countTicks() {
  u32 lo0, hi0, lo1, hi1;
  asm volatile(
      "svc 0x28\n\t"
      "mov %0, r0\n\t"
      "mov %1, r1\n\t"
      "mov r2, #0xF4000\n\t"
      "orr r2, r2, #0x240\n\t"
      "1: subs r2, r2, #1\n\t"
      "bne 1b\n\t"
      "svc 0x28\n\t"
      "mov %2, r0\n\t"
      "mov %3, r1\n\t"
      : "=&r"(lo0), "=&r"(hi0), "=&r"(lo1), "=&r"(hi1)
      :
      : "r0", "r1", "r2", "r3", "cc", "memory");
  const u64 moved = ((u64{hi1} << 32) | lo1) - ((u64{hi0} << 32) | lo0);
  char line[96];
  snprintf(line, sizeof line, "count: the tick moved by %llu ticks",
           static_cast<unsigned long long>(moved));
  say(line);
}

// Each frame waits for the vertical blank, then works for `tenths` tenths of a frame's worth of
// instructions. Prints how many vertical blanks apart the waits ended.
void frames(int tenths) {
  gfxInitDefault();
  const auto loops = static_cast<u32>(kTicksPerFrame * tenths / 10 / 2);
  char line[128] = "frames:";
  gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
  u64 last = svcGetSystemTick();
  for (int i = 0; i < 8; ++i) {
    spend(loops);
    gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
    const u64 now = svcGetSystemTick();
    const size_t used = strlen(line);
    snprintf(line + used, sizeof line - used, " %llu",
             static_cast<unsigned long long>((now - last + kTicksPerFrame / 2) / kTicksPerFrame));
    last = now;
  }
  strncat(line, " vertical blanks apart", sizeof line - strlen(line) - 1);
  say(line);
  gfxExit();
}

// Two threads, one on each core, contend: for a LightLock around a plain counter, for a counter
// they increment with ldrex/strex, and in hand-offs where each spins, without kernel calls, on
// a word the other core sets.
constexpr int kRounds = 20000;
constexpr int kHandOffs = 50;
LightLock lock;
int lockedCount;
int exclusiveCount;
int turn;

void contender(void* arg) {
  const int me = static_cast<int>(reinterpret_cast<intptr_t>(arg));
  for (int i = 0; i < kRounds; ++i) {
    LightLock_Lock(&lock);
    ++lockedCount;
    LightLock_Unlock(&lock);
    __atomic_fetch_add(&exclusiveCount, 1, __ATOMIC_SEQ_CST);
  }
  for (int i = 0; i < kHandOffs; ++i) {
    while (__atomic_load_n(&turn, __ATOMIC_ACQUIRE) != me) {
    }
    __atomic_store_n(&turn, 1 - me, __ATOMIC_RELEASE);
  }
}

void contend() {
  LightLock_Init(&lock);
  Thread threads[2];
  for (int core = 0; core < 2; ++core) {
    threads[core] =
        threadCreate(contender, reinterpret_cast<void*>(intptr_t{core}), 0x1000, 0x31, core, false);
  }
  for (Thread t : threads) {
    threadJoin(t, U64_MAX);
    threadFree(t);
  }
  char line[128];
  snprintf(line, sizeof line, "contend: locked %d, exclusive %d, turn %d", lockedCount,
           exclusiveCount, turn);
  say(line);
}

// Main spins on core 0 without a kernel call while a thread of higher priority on the same core
// sleeps 1 ms; the time-out wakes it and it takes the core from main (the host build could
// only switch at main's next kernel call, which never comes). It says how long after its
// time-out it ran again.
volatile bool woke;
u64 late;

void wakeAfterSleeping(void*) {
  const u64 start = svcGetSystemTick();
  svcSleepThread(1000000);
  late = svcGetSystemTick() - start - SYSCLOCK_ARM11 / 1000;
  woke = true;
}

void preempt() {
  Thread t = threadCreate(wakeAfterSleeping, nullptr, 0x1000, 0x20, 0, false);
  while (!woke) {
  }
  threadJoin(t, U64_MAX);
  threadFree(t);
  char line[128];
  snprintf(line, sizeof line, "preempted: the woken thread ran while main spun, %llu ticks late",
           static_cast<unsigned long long>(late));
  say(line);
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 0 ? argv[0] : "";
  if (strcmp(what, "count") == 0) {
    countTicks();
  } else if (strcmp(what, "frames") == 0 && argc > 1) {
    frames(atoi(argv[1]));
  } else if (strcmp(what, "contend") == 0) {
    contend();
  } else if (strcmp(what, "preempt") == 0) {
    preempt();
  }
  return 0;
}
