/* The SD card at its limits, as an app meets them (run by tests/sdmc/CMakeLists.txt on a 1 MiB
 * card, --sdmc-size 0x100000, twice on the same card, or on the run's own card):
 *
 *   names  "Case.TXT" is found as "case.txt" and cannot be made twice in another case; a name
 *          of 255 UTF-16 units (255 e-acutes, 510 bytes of UTF-8) is the longest.
 *   room   free space is exact after a file is deleted while open and written through its
 *          handle, and a card filled to its last byte keeps every byte a write accepted.
 *   depth  a chain of directories 3,000 deep, made with short paths only (make /b, move /a
 *          into it as /b/x, rename /b to /a, again and again): the first run on a card makes
 *          it and leaves it, the next finds it and removes it at once.
 *
 * With the argument "wait" the app then makes /ready and sleeps until a signal ends the run. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../outside/apps/file_report.h"

#define DEPTH 3000

static char piece[64 << 10];

static FS_Archive card;

/* Exact, where statvfs counts in the card's 32 KiB clusters. */
static unsigned long long freeBytes(void) {
  u64 n = 0;
  FSUSER_GetFreeBytes(&n, card);
  return n;
}

static void names(void) {
  FILE* f = fopen("sdmc:/Case.TXT", "w");
  fputs("made as Case.TXT", f);
  fclose(f);
  char line[64] = "";
  f = fopen("sdmc:/case.txt", "r");
  if (f != NULL) {
    fgets(line, sizeof line, f);
    line[strcspn(line, "\n")] = '\0';
    fclose(f);
  }
  say("case.txt reads: %s", f != NULL ? line : "nothing");
  const int fd = open("sdmc:/CASE.txt", O_WRONLY | O_CREAT | O_EXCL, 0666);
  say("a new CASE.txt: %s", fd < 0 ? errnoName(errno) : "made");
  DIR* dir = opendir("sdmc:/");
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) say("listed: %s", entry->d_name);
  closedir(dir);
  unlink("sdmc:/CASE.TXT");

  char path[8 + 2 * 256 + 1] = "sdmc:/";
  for (int i = 0; i < 256; ++i) strcat(path, "\xc3\xa9");
  errno = 0;
  const int tooLong = open(path, O_WRONLY | O_CREAT, 0666);
  say("a name of 256 units: %s", tooLong < 0 ? errnoName(errno) : "made");
  path[strlen(path) - 2] = '\0';
  FILE* longest = fopen(path, "w");
  say("a name of 255 units: %s", longest != NULL ? "made" : errnoName(errno));
  if (longest != NULL) fclose(longest);
  char upper[sizeof path] = "sdmc:/";
  for (int i = 0; i < 255; ++i) strcat(upper, "\xc3\x89");
  struct stat st;
  say("found in capitals: %s", stat(upper, &st) == 0 ? "yes" : errnoName(errno));
  unlink(path);
}

/* Writes `size` bytes of `piece` to `fd` in one write per piece; what the writes took. */
static long long fill(int fd, long long size) {
  long long done = 0;
  while (done < size) {
    const long long chunk = (long long)sizeof piece;
    const long long want = size - done < chunk ? size - done : chunk;
    const ssize_t n = write(fd, piece, (size_t)want);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

static void room(void) {
  const unsigned long long empty = freeBytes();
  const int gone = open("sdmc:/gone.bin", O_RDWR | O_CREAT, 0666);
  fill(gone, 100000);
  unlink("sdmc:/gone.bin");
  say("written after its unlink: %lld", fill(gone, 300000));
  say("held while open: %llu bytes", empty - freeBytes());
  ftruncate(gone, 50000);
  say("held once truncated: %llu bytes", empty - freeBytes());
  close(gone);
  say("free after its close: %llu of %llu", freeBytes(), empty);

  const int big = open("sdmc:/big.bin", O_WRONLY | O_CREAT, 0666);
  say("a new file of 800000 bytes takes %lld", fill(big, 800000));
  /* The card's last byte: the piece that does not fit whole writes what fits and is short. */
  long long more = 0;
  ssize_t n;
  while ((n = write(big, piece, sizeof piece)) == (ssize_t)sizeof piece) more += n;
  say("64 KiB pieces take %lld whole, the next %ld, with %llu left", more, (long)n, freeBytes());
  errno = 0;
  const ssize_t one = write(big, piece, 1);
  say("one byte more: %ld, %s", (long)one, errnoName(errno));
  struct stat st;
  fstat(big, &st);
  say("big.bin holds %lld bytes, the card has %llu free", (long long)st.st_size, freeBytes());
  close(big);
  unlink("sdmc:/big.bin");
}

static void depth(void) {
  struct stat st;
  if (stat("sdmc:/a", &st) != 0) {
    int made = 0;
    mkdir("sdmc:/a", 0777);
    for (int i = 1; i < DEPTH; ++i) {
      if (mkdir("sdmc:/b", 0777) != 0 || rename("sdmc:/a", "sdmc:/b/x") != 0 ||
          rename("sdmc:/b", "sdmc:/a") != 0) {
        say("level %d: %s", i, errnoName(errno));
        break;
      }
      made = i + 1;
    }
    say("a chain %d deep made", made);
    return;
  }
  const Result removed = FSUSER_DeleteDirectoryRecursively(card, fsMakePath(PATH_ASCII, "/a"));
  say("the chain removed: %s", removed == 0 ? "yes" : "no");
  say("/a after: %s", stat("sdmc:/a", &st) == 0 ? "still there" : errnoName(errno));
}

int main(int argc, char** argv) {
  FSUSER_OpenArchive(&card, ARCHIVE_SDMC, fsMakePath(PATH_EMPTY, ""));
  names();
  room();
  depth();
  if (argc > 1 && strcmp(argv[1], "wait") == 0) {
    close(open("sdmc:/ready", O_WRONLY | O_CREAT, 0666));
    say("waiting for a signal");
    for (;;) svcSleepThread(1000000000LL);
  }
  FSUSER_CloseArchive(card);
  return 0;
}
