/* Filling the card to its last byte (card_run.cmake with --sdmc-size 102400): whatever a call
 * accepted and its stream's fclose confirmed is on the card, the rest is refused with ENOSPC,
 * and the card ends full. Two ways: a stream written in pieces of 4 KiB, which the C library
 * buffers, and write() in pieces of 3000 bytes, which do not divide the card, so that the last
 * one fits only in part. What each line says holds on both builds alike, whatever size of
 * buffer their C libraries give a stream. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../outside/apps/file_report.h"

static unsigned char piece[4096];

/* The byte at `offset` of what the app writes. */
static unsigned char byteAt(long offset) {
  return (unsigned char)(offset * 7 + offset / 4096);
}

static void fillPiece(long offset, size_t length) {
  for (size_t i = 0; i < length; ++i) piece[i] = byteAt(offset + (long)i);
}

/* Whether `path` holds exactly `size` bytes, each the one written there. */
static int holdsWhatWasWritten(const char* path, long size) {
  struct stat st;
  if (stat(path, &st) != 0 || st.st_size != size) return 0;
  FILE* f = fopen(path, "r");
  long at = 0;
  size_t got;
  while (f != NULL && (got = fread(piece, 1, sizeof piece, f)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      if (piece[i] != byteAt(at + (long)i)) {
        fclose(f);
        return 0;
      }
    }
    at += (long)got;
  }
  if (f != NULL) fclose(f);
  return at == size;
}

static long sizeOf(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? (long)st.st_size : -1;
}

static void throughAStream(void) {
  FILE* f = fopen("sdmc:/stream.bin", "w");
  long accepted = 0;
  size_t n;
  do {
    fillPiece(accepted, sizeof piece);
    n = fwrite(piece, 1, sizeof piece, f);
    accepted += (long)n;
  } while (n == sizeof piece);
  say("fwrite: a piece refused with %s", errnoName(errno));
  errno = 0;
  const int closed = fclose(f);
  const int closeError = errno;
  const long kept = sizeOf("sdmc:/stream.bin");
  /* fclose says 0 only when all that fwrite accepted is on the card; else it fails, for the
   * card's lack of room. */
  const int truthful = closed == 0 ? kept == accepted : closeError == ENOSPC && kept < accepted;
  say("fclose: %s", truthful ? "told what reached the card" : "claimed bytes the card lacks");
  say("fwrite: the card holds %ld bytes, each as written: %s", kept,
      holdsWhatWasWritten("sdmc:/stream.bin", kept) ? "yes" : "no");
  unlink("sdmc:/stream.bin");
}

static void throughWrite(void) {
  const int fd = open("sdmc:/write.bin", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  long accepted = 0;
  int whole = 0;
  ssize_t n;
  for (;;) {
    fillPiece(accepted, 3000);
    n = write(fd, piece, 3000);
    if (n != 3000) break;
    accepted += n;
    ++whole;
  }
  say("write: %d pieces whole, then %ld bytes", whole, (long)n);
  if (n > 0) {
    accepted += n;
    fillPiece(accepted, 3000);
    n = write(fd, piece, 3000);
  }
  say("write: then %ld, %s", (long)n, errnoName(errno));
  say("close: %s", close(fd) == 0 ? "0" : errnoName(errno));
  say("write: the card holds %ld bytes, each as written: %s", accepted,
      holdsWhatWasWritten("sdmc:/write.bin", accepted) ? "yes" : "no");
  unlink("sdmc:/write.bin");
}

int main(void) {
  throughAStream();
  throughWrite();
  return 0;
}
