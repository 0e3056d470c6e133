/* The app's read-only files from C: romfs:/ listed with opendir down its nested directories,
 * files read with fopen whole, in pieces and from a seek, through a relative path after chdir
 * into the RomFS, and every change refused as read-only. Says what it finds through the
 * kernel's debug output. */
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <3ds.h>

#include "file_report.h"

static void list(const char* path, int depth) {
  DIR* dir = opendir(path);
  if (dir == NULL) {
    say("opendir %s: %s", path, errnoName(errno));
    return;
  }
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    char whole[512];
    snprintf(whole, sizeof whole, "%s/%s", path, entry->d_name);
    struct stat st;
    if (stat(whole, &st) != 0) say("stat %s: %s", whole, errnoName(errno));
    if (S_ISDIR(st.st_mode)) {
      say("%*s%s/", depth * 2, "", entry->d_name);
      list(whole, depth + 1);
    } else {
      say("%*s%s (%ld bytes)", depth * 2, "", entry->d_name, (long)st.st_size);
    }
  }
  closedir(dir);
}

static void show(const char* path) {
  FILE* f = fopen(path, "r");
  if (f == NULL) {
    say("fopen %s: %s", path, errnoName(errno));
    return;
  }
  char text[128] = {0};
  size_t n = fread(text, 1, sizeof text - 1, f);
  if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
  say("%s: \"%s\"", path, text);
  fclose(f);
}

static void refused(const char* what, int result) {
  say("%s: %s", what, result == 0 ? "allowed" : errnoName(errno));
}

int main(void) {
  gfxInitDefault();
  Result rc = romfsInit();
  say("romfsInit: 0x%08lx", (unsigned long)rc);
  list("romfs:", 0);
  show("romfs:/hello.txt");
  show("romfs:/levels/deep/two.txt");
  show("romfs:/café.txt");

  /* A binary file read in odd pieces and from a seek: every byte where it belongs. */
  FILE* f = fopen("romfs:/levels/data.bin", "rb");
  unsigned char piece[77];
  unsigned long sum = 0, count = 0;
  size_t n;
  while (f != NULL && (n = fread(piece, 1, sizeof piece, f)) > 0) {
    for (size_t i = 0; i < n; i++, count++) sum += piece[i] == (count & 0xFF) ? 1 : 0;
  }
  say("data.bin: %lu bytes, %lu in place", count, sum);
  if (f != NULL) {
    fseek(f, -3, SEEK_END);
    int c = fgetc(f);
    say("data.bin: 3 from the end %d, at %ld", c, ftell(f));
    fclose(f);
  }

  refused("chdir romfs:/levels", chdir("romfs:/levels"));
  char cwd[64];
  say("cwd: %s", getcwd(cwd, sizeof cwd) ? cwd : errnoName(errno));
  show("deep/two.txt");
  show("../hello.txt");
  show("romfs:/missing.txt");
  show("romfs:/hello.txt/inside");
  refused("fopen for writing", fopen("romfs:/hello.txt", "w") ? 0 : -1);
  refused("fopen to append", fopen("romfs:/new.txt", "a") ? 0 : -1);
  refused("mkdir", mkdir("romfs:/made", 0777));
  refused("unlink", unlink("romfs:/hello.txt"));
  refused("rename", rename("romfs:/hello.txt", "romfs:/moved.txt"));
  refused("opendir on a file", opendir("romfs:/hello.txt") ? 0 : -1);

  chdir("sdmc:/");
  say("romfsExit: 0x%08lx", (unsigned long)romfsExit());
  show("romfs:/hello.txt");
  say("romfsInit again: 0x%08lx", (unsigned long)romfsInit());
  show("romfs:/levels/one.txt");
  romfsExit();
  gfxExit();
  return 0;
}
