/* The C11 and POSIX calls an app may reach: every one links (the table below), and those that
 * work on the card's files or the heap do what they do on the console. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <malloc.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include <3ds.h>

#include "../outside/apps/file_report.h"

/* Holds the address of each listed function in a volatile table, which makes the linker resolve
   them all; nothing is called through it. main then runs four groups of real calls and reports
   their results as text through say. The groups run in order on one card: atOffsets leaves
   calls.txt behind, and paths resolves that same file. */
typedef void (*Call)(void);
/* The cast gives functions of many signatures one element type, so an entry must be cast back
   before it could be called. The comma is part of the macro, which is why entries stand side by
   side without one. */
#define CALL(name) (Call)(name),

/* Referenced, so each must link; the console fails those it cannot do with ENOSYS. */
/* One line per header. */
/* clang-format off */
Call volatile calls[] = {
    CALL(tmpfile) CALL(tmpnam) CALL(freopen) CALL(setvbuf) CALL(fgetpos) CALL(fsetpos)
    CALL(fmemopen) CALL(open_memstream) CALL(fdopen) CALL(fileno) CALL(remove) CALL(rename)
    CALL(vfscanf) CALL(vsscanf) CALL(dprintf) CALL(flockfile) CALL(ftrylockfile)
    CALL(funlockfile)
    CALL(aligned_alloc) CALL(posix_memalign) CALL(quick_exit) CALL(at_quick_exit) CALL(_Exit)
    CALL(strtoll) CALL(strtoull) CALL(strtof) CALL(strtold) CALL(llabs) CALL(lldiv) CALL(mblen)
    CALL(mbtowc) CALL(wctomb) CALL(mbstowcs) CALL(wcstombs) CALL(getenv) CALL(setenv)
    CALL(unsetenv) CALL(system) CALL(bsearch) CALL(qsort) CALL(realpath) CALL(mkstemp)
    CALL(memalign)
    CALL(clock) CALL(time) CALL(mktime) CALL(strftime) CALL(gmtime_r) CALL(localtime_r)
    CALL(gettimeofday) CALL(times)
    CALL(setlocale) CALL(localeconv)
    CALL(strdup) CALL(strndup) CALL(strtok_r)
    CALL(sigaction) CALL(kill)
    CALL(chmod) CALL(fchmod) CALL(umask) CALL(fstat)
    CALL(pread) CALL(pwrite) CALL(dup) CALL(dup2) CALL(pipe) CALL(fcntl) CALL(sysconf)
    CALL(isatty) CALL(access) CALL(link) CALL(symlink) CALL(readlink) CALL(sleep) CALL(usleep)
    CALL(getpid) CALL(getppid) CALL(getuid) CALL(geteuid) CALL(getgid) CALL(fdatasync)
    CALL(getentropy) CALL(popen) CALL(pclose) CALL(fork) CALL(waitpid)
};
/* clang-format on */

static const char* aligned(const void* p, uintptr_t alignment) {
  /* Null is tested first because address 0 divides evenly and would pass as aligned. */
  return p == NULL ? "null" : (uintptr_t)p % alignment == 0 ? "aligned" : "misaligned";
}

static void memory(void) {
  void* a = aligned_alloc(64, 128);
  void* b = NULL;
  const int rc = posix_memalign(&b, 32, 10);
  void* c = NULL;
  /* 24 is a multiple of the pointer size but no power of two, so POSIX wants EINVAL. The error
     comes back as the return value, not in errno. */
  const int odd = posix_memalign(&c, 24, 10);
  say("aligned_alloc(64): %s; posix_memalign(32): %d, %s; posix_memalign(24): %s", aligned(a, 64),
      rc, aligned(b, 32), errnoName(odd));
  free(a);
  free(b);
}

static void atOffsets(void) {
  const int fd = open("sdmc:/calls.txt", O_RDWR | O_CREAT | O_TRUNC, 0666);
  write(fd, "abcdef", 6);
  /* Overwrites offsets 2 and 3, turning abcdef into abXYef; the three bytes read from offset 1 are
     then bXY. Neither call moves the offset, which the plain write left at 6. */
  const ssize_t wrote = pwrite(fd, "XY", 2, 2);
  char got[8] = "";
  const ssize_t read = pread(fd, got, 3, 1);
  say("pwrite: %d, pread: %d \"%s\", the offset stays at %ld", (int)wrote, (int)read, got,
      (long)lseek(fd, 0, SEEK_CUR));
  close(fd);
  /* Cleared so that the name printed can only come from the pread below. */
  errno = 0;
  const ssize_t closed = pread(fd, got, 1, 0);
  say("pread of a closed descriptor: %d, %s", (int)closed, errnoName(errno));
}

static void paths(void) {
  char whole[1024];
  mkdir("sdmc:/dir", 0777);
  /* dir has to exist for the path to resolve through it and back up to the root. */
  const char* found = realpath("/dir/./../calls.txt", whole);
  const char* foundText = found ? found : errnoName(errno);
  errno = 0;
  /* A second buffer, since foundText may still point into whole when both results are printed. */
  char other[1024];
  const char* missing = realpath("sdmc:/dir/missing.txt", other);
  say("realpath: %s; of a missing file: %s, %s", foundText, missing ? missing : "null",
      errnoName(errno));
  rmdir("sdmc:/dir");
}

static void process(void) {
  say("usleep: %d, sleep: %u, page size %ld", usleep(1000), sleep(0), sysconf(_SC_PAGESIZE));
}

int main(void) {
  memory();
  atOffsets();
  paths();
  process();
  return 0;
}
