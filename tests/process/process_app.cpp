// An app that uses what a homebrew developer takes for granted (the C and C++ heap, the time of
// day, exit, global constructors and destructors, sleeping), one case per first argument, so
// whole runs through the front end show the host process behaving as the console's.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include <new>
#include <string>

#include <3ds.h>

namespace {

void say(const char* text) {
  svcOutputDebugString(text, static_cast<s32>(strlen(text)));
}

// What __appInit left for the constructors to see.
int gServicesUp;

// A constructor that makes kernel calls and looks at what __appInit did.
struct SeenAtConstruction {
  int services = -1;
  Result call = -1;
  SeenAtConstruction() {
    services = gServicesUp;
    Handle event = 0;
    call = svcCreateEvent(&event, RESET_ONESHOT);
    svcCloseHandle(event);
    say("constructor ran");
  }
  ~SeenAtConstruction() { say("destructor ran"); }
} gSeen;

// --- Cases ---------------------------------------------------------------------------------

struct Counter {
  LightLock lock;
  long value;
};

constexpr int kRounds = 20000;

void addUnderLock(void* arg) {
  auto* counter = static_cast<Counter*>(arg);
  for (int i = 0; i < kRounds; i++) {
    LightLock_Lock(&counter->lock);
    counter->value++;
    LightLock_Unlock(&counter->lock);
  }
}

int lockInNewStruct() {
  auto* counter = new Counter;
  LightLock_Init(&counter->lock);
  counter->value = 0;
  Thread threads[2];
  for (int core = 0; core < 2; core++)
    threads[core] = threadCreate(addUnderLock, counter, 0x1000, 0x30, core, false);
  addUnderLock(counter);
  for (Thread t : threads) {
    threadJoin(t, U64_MAX);
    threadFree(t);
  }
  char line[96];
  snprintf(line, sizeof line, "lock in new'd struct at %p: counter = %ld (expected %d)",
           static_cast<void*>(counter), counter->value, 3 * kRounds);
  say(line);
  delete counter;
  return 0;
}

int heapBuffersToKernel() {
  char* buffer = static_cast<char*>(malloc(64));
  strcpy(buffer, "from a malloc'd buffer");
  say(buffer);
  free(buffer);
  std::string text = "from a std::string long enough for the heap";
  say(text.c_str());
  // A handle list in the heap, read by the kernel.
  Handle* events = static_cast<Handle*>(calloc(2, sizeof(Handle)));
  svcCreateEvent(&events[0], RESET_ONESHOT);
  svcCreateEvent(&events[1], RESET_STICKY);
  svcSignalEvent(events[1]);
  s32 index = -1;
  Result rc = svcWaitSynchronizationN(&index, events, 2, false, 0);
  char line[64];
  snprintf(line, sizeof line, "wait on a calloc'd handle list: %08lx index %ld",
           static_cast<unsigned long>(static_cast<u32>(rc)), static_cast<long>(index));
  say(line);
  free(events);
  return 0;
}

int timeOfDay() {
  const time_t now = time(nullptr);
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  char line[128];
  snprintf(line, sizeof line, "time %lld gettimeofday %lld clock_gettime %lld",
           static_cast<long long>(now), static_cast<long long>(tv.tv_sec),
           static_cast<long long>(ts.tv_sec));
  say(line);
  return 0;
}

int heapLimit() {
  char line[128];
  void* small = malloc(4096);
  void* huge = malloc(size_t{2} << 20);
  snprintf(line, sizeof line, "malloc(4 KiB) %s, malloc(2 MiB) %s", small ? "ok" : "null",
           huge ? "ok" : "null");
  say(line);
  try {
    char* big = new char[size_t{2} << 20];
    snprintf(line, sizeof line, "new char[2 MiB] succeeded at %p", static_cast<void*>(big));
    say(line);
    delete[] big;
  } catch (const std::bad_alloc&) {
    say("new char[2 MiB] threw std::bad_alloc");
  }
  free(small);
  return 0;
}

[[noreturn]] void exitFromDeepInside(int depth) {
  if (depth == 0) exit(5);
  exitFromDeepInside(depth - 1);
}

int constructorSaw() {
  char line[96];
  snprintf(line, sizeof line, "constructor saw services %d, its kernel call returned %08lx",
           gSeen.services, static_cast<unsigned long>(static_cast<u32>(gSeen.call)));
  say(line);
  return 0;
}

int sleepOneMs() {
  const u64 before = svcGetSystemTick();
  svcSleepThread(1000000);
  const u64 slept = svcGetSystemTick() - before;
  // One millisecond of ticks, and what the calls themselves cost in virtual time.
  const u64 ms = SYSCLOCK_ARM11 / 1000;
  char line[96];
  snprintf(line, sizeof line, "slept %llu ticks: %s", static_cast<unsigned long long>(slept),
           slept >= ms && slept < ms + ms / 100 ? "1 ms" : "not 1 ms");
  say(line);
  return 0;
}

// The size comes from outside, so neither the compiler nor the undefined-behaviour sanitizer
// knows it: only the heap's poisoning can tell that the write lands one past the end.
int heapOverflow(int size) {
  // Volatile, so that the store is not dropped as dead: the buffer is freed right after.
  volatile char* buffer = static_cast<char*>(malloc(static_cast<size_t>(size)));
  buffer[size] = 1;
  say("wrote past a malloc'd buffer");
  free(const_cast<char*>(buffer));
  return 0;
}

int useAfterFree(int size) {
  // Kept in a volatile pointer: the compiler cannot tell that the read is of freed memory.
  char* volatile kept = static_cast<char*>(malloc(static_cast<size_t>(size)));
  free(kept);
  const volatile char* stale = kept;
  char line[48];
  snprintf(line, sizeof line, "read %d after free", stale[0]);
  say(line);
  return 0;
}

int freeTwice(int size) {
  char* volatile kept = static_cast<char*>(malloc(static_cast<size_t>(size)));
  free(kept);
  free(kept);
  say("freed twice");
  return 0;
}

// The host C library allocates for itself: the app may free what it got (strdup's copy goes
// back to the host's heap), but that memory is no process memory to hand to the kernel (here a
// stream's record, which the host C library keeps on its list of streams).
int hostLibraryMemory() {
  char* copy = strdup("a copy from the host C library");
  free(copy);
  say("freed strdup's copy");
  static char text[16];
  FILE* stream = fmemopen(text, sizeof text, "w");
  svcOutputDebugString(reinterpret_cast<const char*>(stream), 4);
  return 0;
}

}  // namespace

extern "C" void __appInit(void) {
  srvInit();
  gServicesUp = 1;
}

extern "C" void __appExit(void) {
  static int calls;
  char line[32];
  snprintf(line, sizeof line, "__appExit ran, call %d", ++calls);
  say(line);
  srvExit();
}

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "";
  if (strcmp(how, "lock") == 0) return lockInNewStruct();
  if (strcmp(how, "buffers") == 0) return heapBuffersToKernel();
  if (strcmp(how, "time") == 0) return timeOfDay();
  if (strcmp(how, "limit") == 0) return heapLimit();
  if (strcmp(how, "exit") == 0) exitFromDeepInside(10);
  if (strcmp(how, "constructor") == 0) return constructorSaw();
  if (strcmp(how, "sleep") == 0) return sleepOneMs();
  if (strcmp(how, "overflow") == 0) return heapOverflow(argc > 2 ? atoi(argv[2]) : 0);
  if (strcmp(how, "after-free") == 0) return useAfterFree(argc > 2 ? atoi(argv[2]) : 0);
  if (strcmp(how, "free-twice") == 0) return freeTwice(argc > 2 ? atoi(argv[2]) : 0);
  if (strcmp(how, "strdup") == 0) return hostLibraryMemory();
  return 7;
}
