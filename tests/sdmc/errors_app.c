/* What each failure on the SD card gives the C library's errno, one line a case, on a card the
 * test prepared (card_run.cmake, FIXTURE=errors):
 *
 *   dir/          an empty directory            full/kept.txt  a directory with a file
 *   exists.txt    a file                        link -> ../outside.txt, linkdir -> ..,
 *                                               absolute -> the card's parent, by its full path
 *
 * The card holds 1 MiB (--sdmc-size 0x100000). Nothing the app does may reach the card's
 * parent, where outside.txt lies. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../outside/apps/file_report.h"

static void row(const char* what, int failed) {
  say("%-52s %s", what, failed ? errnoName(errno) : "succeeded");
}

static int openFails(const char* path, int flags) {
  const int fd = open(path, flags, 0666);
  if (fd < 0) return 1;
  close(fd);
  return 0;
}

int main(void) {
  row("fopen a missing file", fopen("sdmc:/missing.txt", "r") == NULL);
  row("fopen in a missing directory", fopen("sdmc:/nowhere/file.txt", "w") == NULL);
  row("fopen a directory", fopen("sdmc:/dir", "r") == NULL);
  row("fopen a directory for writing", fopen("sdmc:/dir", "w") == NULL);
  row("opendir a file", opendir("sdmc:/exists.txt") == NULL);
  row("mkdir what exists", mkdir("sdmc:/dir", 0777) != 0);
  row("open O_CREAT|O_EXCL what exists",
      openFails("sdmc:/exists.txt", O_WRONLY | O_CREAT | O_EXCL));
  row("rmdir a directory that is not empty", rmdir("sdmc:/full") != 0);
  row("rmdir a file", rmdir("sdmc:/exists.txt") != 0);
  row("unlink a directory", unlink("sdmc:/dir") != 0);

  char byte;
  int fd = open("sdmc:/exists.txt", O_WRONLY);
  row("read a file opened for writing only", read(fd, &byte, 1) != 1);
  close(fd);
  fd = open("sdmc:/exists.txt", O_RDONLY);
  row("write a file opened for reading only", write(fd, "x", 1) != 1);
  close(fd);
  row("read a descriptor that was closed", read(fd, &byte, 1) != 1);

  /* As many files as the process may have open, and one more. */
  int fds[40];
  int opened = 0;
  while (opened < 40 && (fds[opened] = open("sdmc:/exists.txt", O_RDONLY)) >= 0) ++opened;
  const int tooMany = errno;
  say("%-52s %d", "files open at once", opened);
  errno = tooMany;
  row("open one file more", opened < 40);
  while (opened > 0) close(fds[--opened]);

  char name[300];
  memset(name, 'n', sizeof name);
  memcpy(name, "sdmc:/", 6);
  name[sizeof name - 1] = '\0';
  row("fopen a name of 293 characters", fopen(name, "w") == NULL);
  char path[300] = "sdmc:";
  while (strlen(path) < 280) strcat(path, "/abcdefghij");
  row("mkdir a path of 275 characters", mkdir(path, 0777) != 0);
  row("fopen a name with a '*'", fopen("sdmc:/a*b.txt", "w") == NULL);
  row("fopen a name that is no UTF-8", fopen("sdmc:/\xff.txt", "w") == NULL);
  row("fopen on a device that does not exist", fopen("romfs:/file.txt", "r") == NULL);

  /* Ways out of the card: all refused, none reaching the card's parent. */
  row("fopen sdmc:/../outside.txt", fopen("sdmc:/../outside.txt", "r") == NULL);
  row("fopen sdmc:/dir/../../outside.txt", fopen("sdmc:/dir/../../outside.txt", "r") == NULL);
  row("fopen /etc/passwd (the card's, which it lacks)", fopen("/etc/passwd", "r") == NULL);
  row("fopen a link to ../outside.txt", fopen("sdmc:/link", "r") == NULL);
  row("fopen a link to ../outside.txt for writing", fopen("sdmc:/link", "w") == NULL);
  row("fopen through a link to ..", fopen("sdmc:/linkdir/outside.txt", "r") == NULL);
  row("fopen through a link to the parent's full path",
      fopen("sdmc:/absolute/outside.txt", "a") == NULL);
  row("opendir a link to ..", opendir("sdmc:/linkdir") == NULL);
  struct stat st;
  row("stat a link to ../outside.txt", stat("sdmc:/link", &st) != 0);
  row("unlink a link to ../outside.txt", unlink("sdmc:/link") != 0);
  row("rename a file to sdmc:/../moved.txt", rename("sdmc:/exists.txt", "sdmc:/../moved.txt") != 0);
  row("mkdir through a link to ..", mkdir("sdmc:/linkdir/made", 0777) != 0);
  row("chdir to sdmc:/..", chdir("sdmc:/..") != 0);

  /* More than the card holds. */
  FILE* f = fopen("sdmc:/big.bin", "w");
  static char piece[0x10000];
  int written = 0;
  while (written < 32 && fwrite(piece, 1, sizeof piece, f) == sizeof piece) ++written;
  row("fwrite past the card's 1 MiB", written < 32);
  fclose(f);
  row("remove what did not fit", remove("sdmc:/big.bin") != 0);
  return 0;
}
