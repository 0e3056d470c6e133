// Shows the process spine at work: prints its arguments, lets threads on both cores contend
// for one LightLock while nesting a RecursiveLock, joins and frees them, reads the time of day
// and returns. Everything it says goes to the kernel's debug output.
#include <stdio.h>
#include <string.h>
#include <sys/time.h>

#include <3ds.h>

namespace {

constexpr int kThreadsPerCore = 2;
constexpr int kRounds = 10000;

LightLock counterLock;
RecursiveLock nestedLock;
int counter;

void say(const char* text) {
  svcOutputDebugString(text, static_cast<s32>(strlen(text)));
}

void worker(void*) {
  for (int i = 0; i < kRounds; i++) {
    RecursiveLock_Lock(&nestedLock);
    RecursiveLock_Lock(&nestedLock);
    LightLock_Lock(&counterLock);
    counter++;
    LightLock_Unlock(&counterLock);
    RecursiveLock_Unlock(&nestedLock);
    RecursiveLock_Unlock(&nestedLock);
  }
}

}  // namespace

int main(int argc, char** argv) {
  char line[128];
  snprintf(line, sizeof line, "spine: %d argument(s)", argc);
  say(line);
  for (int i = 0; i < argc; i++) {
    snprintf(line, sizeof line, "spine: argv[%d] = \"%s\"", i, argv[i]);
    say(line);
  }

  LightLock_Init(&counterLock);
  RecursiveLock_Init(&nestedLock);
  Thread threads[2 * kThreadsPerCore];
  for (int i = 0; i < 2 * kThreadsPerCore; i++) {
    threads[i] = threadCreate(worker, nullptr, 0x1000, 0x31, i % 2, false);
    if (threads[i] == nullptr) {
      say("spine: threadCreate failed");
      return 1;
    }
  }
  for (Thread thread : threads) {
    threadJoin(thread, U64_MAX);
    threadFree(thread);
  }
  snprintf(line, sizeof line, "spine: counter = %d (expected %d)", counter,
           2 * kThreadsPerCore * kRounds);
  say(line);

  // The simulated time of day, through the runtime library's hook as on the console.
  struct timeval now;
  gettimeofday(&now, nullptr);
  snprintf(line, sizeof line, "spine: time of day = %lld s %ld us",
           static_cast<long long>(now.tv_sec), static_cast<long>(now.tv_usec));
  say(line);
  return 0;
}
