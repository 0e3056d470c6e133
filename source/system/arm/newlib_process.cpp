// newlib's process layer: the break allocator over the application heap, exit, the time of day,
// the processor time, sleeping, and the few process calls abort needs. Exit and the time of day
// go through the hook table; the process's one exit is claimed first (claimExit.cpp).
#include "internal.h"

#include <errno.h>
#include <reent.h>
#include <sys/times.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kProcessId = 1;

// The first allocation takes the break from fake_heap_start; by then start-up has moved it
// above the main thread's stack. Callers hold the allocator's lock.
char* heapBreak;

}  // namespace

extern "C" {

void* _sbrk_r(struct _reent* r, ptrdiff_t incr) {
  if (__syscalls.sbrk_r != nullptr) return __syscalls.sbrk_r(r, incr);
  if (heapBreak == nullptr) heapBreak = fake_heap_start;
  if (incr > fake_heap_end - heapBreak || incr < fake_heap_start - heapBreak) {
    r->_errno = ENOMEM;
    return reinterpret_cast<void*>(-1);
  }
  char* previous = heapBreak;
  heapBreak += incr;
  return previous;
}

void _exit(int rc) {
  __quillrt_claimExit();
  if (__syscalls.exit != nullptr) __syscalls.exit(rc);
  svcExitProcess();
}

int _gettimeofday_r(struct _reent* r, struct timeval* tp, void* tz) {
  if (__syscalls.gettod_r == nullptr) {
    r->_errno = ENOSYS;
    return -1;
  }
  return __syscalls.gettod_r(r, tp, static_cast<struct timezone*>(tz));
}

// The process is alone and has no signal delivery: a signal it sends itself without a handler
// (abort's) stops it abnormally, and there is nobody else to send one to.
int _kill_r(struct _reent* r, int pid, int sig) {
  if (pid != kProcessId) {
    r->_errno = ESRCH;
    return -1;
  }
  if (sig != 0) __quillrt_signalled(sig, __quillrt_signalCaller);
  return 0;
}

int _getpid_r(struct _reent*) {
  return kProcessId;
}

// The process has no parent it could signal, and runs as the system's one user.
pid_t getppid() {
  return 0;
}

uid_t getuid() {
  return 0;
}

uid_t geteuid() {
  return 0;
}

gid_t getgid() {
  return 0;
}

gid_t getegid() {
  return 0;
}

// clock()'s source: the system clock since start-up, counted as the process's own time, since
// the process is all the console's application core runs.
clock_t _times(struct tms* t) {
  const clock_t now = static_cast<clock_t>(svcGetSystemTick() / (SYSCLOCK_ARM11 / CLOCKS_PER_SEC));
  *t = tms{now, 0, 0, 0};
  return now;
}

unsigned sleep(unsigned seconds) {
  svcSleepThread(static_cast<s64>(seconds) * 1000000000);
  return 0;
}

int usleep(useconds_t microseconds) {
  svcSleepThread(static_cast<s64>(microseconds) * 1000);
  return 0;
}

long sysconf(int name) {
  switch (name) {
    case _SC_PAGESIZE:
      return 0x1000;
    case _SC_NPROCESSORS_CONF:
    case _SC_NPROCESSORS_ONLN:
      return 2;  // the application core and the system core an app may create threads on
    case _SC_CLK_TCK:
      return CLOCKS_PER_SEC;
    default:
      errno = EINVAL;
      return -1;
  }
}

}  // extern "C"
