/* Files on the SD card from C: a settings file written, read back, appended to, seeked in and
 * truncated; a directory of files and subdirectories listed, renamed in and removed from. A
 * second run on the same card finds what the first one left. It says what it finds in words
 * that do not depend on the C library. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <3ds.h>

#include "file_report.h"

static void check(int ok, const char* what) {
  if (!ok) say("FAILED: %s (%s)", what, errnoName(errno));
}

static void list(const char* path) {
  say("listing %s:", path);
  DIR* dir = opendir(path);
  check(dir != NULL, "opendir");
  if (dir == NULL) return;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    char whole[320];
    snprintf(whole, sizeof whole, "%s/%s", path, entry->d_name);
    struct stat st;
    check(stat(whole, &st) == 0, "stat");
    if (entry->d_type == DT_DIR) {
      say("  %s/ (directory: %s)", entry->d_name, S_ISDIR(st.st_mode) ? "yes" : "no");
    } else {
      say("  %s (%ld bytes)", entry->d_name, (long)st.st_size);
    }
  }
  check(closedir(dir) == 0, "closedir");
}

static void writeText(const char* path, const char* text) {
  FILE* f = fopen(path, "w");
  check(f != NULL, path);
  if (f == NULL) return;
  fputs(text, f);
  check(fclose(f) == 0, "fclose");
}

/* Leaves no trace of an earlier run's listing, so every run lists the same. */
static void clearList(void) {
  remove("list/renamed.txt");
  remove("list/c.bin");
  remove("list/d1moved/inner.txt");
  rmdir("list/d1moved");
  rmdir("list");
}

int main(void) {
  /* What an earlier run left. */
  int runs = 0;
  FILE* f = fopen("sdmc:/quill-files/settings.ini", "r");
  if (f == NULL) {
    say("no settings yet (%s)", errnoName(errno));
  } else {
    check(fscanf(f, "runs=%d", &runs) == 1, "fscanf");
    say("an earlier run left runs=%d", runs);
    fclose(f);
  }
  if (mkdir("sdmc:/quill-files", 0777) != 0) say("mkdir quill-files: %s", errnoName(errno));

  /* The settings, written from the default directory, appended to, and read back. */
  check(chdir("sdmc:/quill-files") == 0, "chdir");
  char cwd[64];
  check(getcwd(cwd, sizeof cwd) != NULL, "getcwd");
  say("in %s", cwd);
  char settings[64];
  snprintf(settings, sizeof settings, "runs=%d\nname=quill\n", runs + 1);
  writeText("settings.ini", settings);
  f = fopen("settings.ini", "a");
  check(f != NULL, "fopen a");
  fprintf(f, "volume=%d\n", 7);
  check(fclose(f) == 0, "fclose");

  /* Seek to the last line, change it in place, read the whole file again. */
  char line[64];
  f = fopen("/quill-files/settings.ini", "r+");
  check(f != NULL, "fopen r+");
  check(fseek(f, -9, SEEK_END) == 0, "fseek");
  say("the last line starts at %ld", ftell(f));
  fputs("volume=9", f);
  check(fseek(f, 0, SEEK_SET) == 0, "fseek");
  while (fgets(line, sizeof line, f) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    say("read: %s", line);
  }

  /* Cut the file back to the settings. */
  check(fflush(f) == 0, "fflush");
  check(ftruncate(fileno(f), (off_t)strlen(settings)) == 0, "ftruncate");
  check(fclose(f) == 0, "fclose");
  struct stat st;
  check(stat("settings.ini", &st) == 0, "stat");
  say("settings.ini is %ld bytes after truncating", (long)st.st_size);

  /* A directory of files and subdirectories, listed, renamed in and removed from. */
  clearList();
  check(mkdir("list", 0777) == 0, "mkdir list");
  writeText("list/b.txt", "bee\n");
  writeText("list/a.txt", "a\n");
  writeText("list/c.bin", "sea sea\n");
  check(mkdir("list/d1", 0777) == 0, "mkdir d1");
  check(mkdir("list/d2", 0777) == 0, "mkdir d2");
  writeText("list/d1/inner.txt", "inside\n");
  list("sdmc:/quill-files/list");
  check(rename("list/a.txt", "list/renamed.txt") == 0, "rename a file");
  check(rename("list/d1", "list/d1moved") == 0, "rename a directory");
  check(remove("list/b.txt") == 0, "remove a file");
  check(rmdir("list/d2") == 0, "rmdir");
  list("list");

  check(chdir("..") == 0, "chdir ..");
  check(getcwd(cwd, sizeof cwd) != NULL, "getcwd");
  say("in %s", cwd);
  struct statvfs vfs;
  check(statvfs("sdmc:/", &vfs) == 0, "statvfs");
  say("the card: %lu blocks of %lu bytes", (unsigned long)vfs.f_blocks, (unsigned long)vfs.f_bsize);
  return 0;
}
