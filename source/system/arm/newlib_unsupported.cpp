// The POSIX calls newlib declares and leaves to the system that the console cannot carry out:
// it has no other processes, pipes, links, permissions or signal masks, and its random source is
// a service an app opens itself. Each links, and fails with ENOSYS, as an app that reaches it
// on the console sees.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int unsupported() {
  errno = ENOSYS;
  return -1;
}

}  // namespace

extern "C" {

int dup(int) {
  return unsupported();
}

int dup2(int, int) {
  return unsupported();
}

int pipe(int*) {
  return unsupported();
}

pid_t _fork() {
  return unsupported();
}

int _execve(const char*, char* const*, char* const*) {
  return unsupported();
}

pid_t _wait(int*) {
  return unsupported();
}

pid_t waitpid(pid_t, int*, int) {
  return unsupported();
}

FILE* popen(const char*, const char*) {
  unsupported();
  return nullptr;
}

int pclose(FILE*) {
  return unsupported();
}

int chmod(const char*, mode_t) {
  return unsupported();
}

int fchmod(int, mode_t) {
  return unsupported();
}

// Files have no permission bits to mask; the mask is kept for whoever asks again.
mode_t umask(mode_t mask) {
  static mode_t kept = 022;
  const mode_t before = kept;
  kept = mask & 0777;
  return before;
}

ssize_t readlink(const char*, char*, size_t) {
  return unsupported();
}

int symlink(const char*, const char*) {
  return unsupported();
}

int sigaction(int, const struct sigaction*, struct sigaction*) {
  return unsupported();
}

int getentropy(void*, size_t) {
  return unsupported();
}

}  // extern "C"
