// The time of day, taken over for the whole host program (host_libc.h): the process's own code
// reads the simulated clock through the runtime library's hook, as the console's C library
// does, so a run in virtual time repeats to the microsecond. Everyone else reads the host's.
#include <sys/time.h>
#include <time.h>

#include "internal.h"
#include "system/host/host_libc.h"

namespace {

// The hook, when the process has installed it.
bool simulatedTimeOfDay(struct timeval* tv, void* tz) {
  if (!inProcessCode() || !__syscalls.gettod_r) return false;
  struct _reent* reent = __syscalls.getreent ? __syscalls.getreent() : _impure_ptr;
  __syscalls.gettod_r(reent, tv, static_cast<struct timezone*>(tz));
  return true;
}

}  // namespace

extern "C" {

int gettimeofday(struct timeval* __restrict tv, void* __restrict tz) noexcept {
  if (simulatedTimeOfDay(tv, tz)) return 0;
  return hostlibc::gettimeofday(tv, tz);
}

time_t time(time_t* out) noexcept {
  struct timeval tv;
  if (!simulatedTimeOfDay(&tv, nullptr)) {
    struct timespec ts;
    hostlibc::clock_gettime(CLOCK_REALTIME, &ts);
    tv.tv_sec = ts.tv_sec;
  }
  if (out) *out = tv.tv_sec;
  return tv.tv_sec;
}

int clock_gettime(clockid_t clock, struct timespec* ts) noexcept {
  struct timeval tv;
  if ((clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) &&
      simulatedTimeOfDay(&tv, nullptr)) {
    ts->tv_sec = tv.tv_sec;
    ts->tv_nsec = tv.tv_usec * 1000;
    return 0;
  }
  return hostlibc::clock_gettime(clock, ts);
}

}  // extern "C"

// Start-up refers to this, so the linker takes this file whatever else defines its functions.
extern "C" const int __quillrt_layer_time = 1;
