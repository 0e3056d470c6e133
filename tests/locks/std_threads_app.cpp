// C++ standard threads on the host build: two std::threads count under a std::mutex, the main
// thread waits for a flag on a std::condition_variable and sleeps and yields through
// std::this_thread. They are host threads the simulated kernel does not know (README: What the
// runtime offers), so only the main thread speaks to the platform.
#include <string.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <3ds.h>

int main() {
  std::mutex m;
  std::condition_variable cv;
  int count = 0, finished = 0;
  auto work = [&] {
    for (int i = 0; i < 1000; i++) {
      std::lock_guard<std::mutex> hold(m);
      count++;
    }
    std::lock_guard<std::mutex> hold(m);
    finished++;
    cv.notify_one();
  };
  std::thread a(work), b(work);
  {
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, [&] { return finished == 2; });
  }
  a.join();
  b.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::yield();
  char line[64];
  std::snprintf(line, sizeof line, "std threads: count %d (expected 2000)", count);
  svcOutputDebugString(line, static_cast<s32>(strlen(line)));
  return 0;
}
