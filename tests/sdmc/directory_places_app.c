/* Places in a directory's listing: telldir, seekdir back and forth across the pieces the
 * device reads a listing in, and dirfd, which a device's directory has none for. */
#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>

#include "../outside/apps/file_report.h"

static const char* next(DIR* d) {
  const struct dirent* e = readdir(d);
  return e != NULL ? e->d_name : "(end)";
}

int main(void) {
  mkdir("sdmc:/places", 0777);
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  for (int i = 0; i < 6; ++i) {
    char path[32];
    snprintf(path, sizeof path, "sdmc:/places/%s", names[i]);
    fclose(fopen(path, "w"));
  }
  DIR* d = opendir("sdmc:/places");
  say("telldir at the start: %ld", telldir(d));
  next(d);
  next(d);
  const long third = telldir(d);
  say("telldir after two entries: %ld", third);
  while (readdir(d) != NULL) {
  }
  say("telldir at the end: %ld", telldir(d));
  seekdir(d, third);
  say("seekdir back to it, then: %s", next(d));
  seekdir(d, 5);
  say("seekdir ahead to 5, then: %s", next(d));
  seekdir(d, 0);
  say("seekdir to 0, then: %s", next(d));
  errno = 0;
  const int fd = dirfd(d);
  say("dirfd: %d, %s", fd, errno == ENOTSUP ? "ENOTSUP" : errnoName(errno));
  closedir(d);
  return 0;
}
