/* The C library's other ways to a stream, each of which must reach the card or memory and never
 * a host file: freopen onto standard output, onto a stream of the card and onto standard input
 * from a path the host has too; tmpfile; fmemopen and open_memstream; setvbuf with the app's
 * own buffer on a card stream. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <3ds.h>

#include "../outside/apps/file_report.h"

/* The first line of `path` on the card, without its newline, or the error that stopped it. */
static const char* firstLine(const char* path, char* line, int size) {
  FILE* f = fopen(path, "r");
  if (f == NULL) return errnoName(errno);
  if (fgets(line, size, f) == NULL) strcpy(line, "(empty)");
  line[strcspn(line, "\n")] = '\0';
  fclose(f);
  return line;
}

static void reopenStandardOutput(void) {
  char line[64];
  const int same = freopen("sdmc:/stdout.txt", "w", stdout) == stdout;
  printf("printf after freopen\n");
  fflush(stdout);
  say("freopen onto stdout: %s, the file holds \"%s\"", same ? "the same stream" : "another stream",
      firstLine("sdmc:/stdout.txt", line, sizeof line));
}

static void reopenCardStream(void) {
  char line[64];
  FILE* second = fopen("sdmc:/second.txt", "w");
  fputs("the second file\n", second);
  fclose(second);
  FILE* f = fopen("sdmc:/first.txt", "w");
  fputs("written before freopen\n", f);
  FILE* again = freopen("sdmc:/second.txt", "r", f);
  const char* got = again == NULL                             ? errnoName(errno)
                    : fgets(line, sizeof line, again) == NULL ? "nothing"
                                                              : line;
  line[strcspn(line, "\n")] = '\0';
  say("freopen onto a card stream: %s, read \"%s\"; first.txt holds \"%s\"",
      again == f ? "the same stream" : "another stream", got,
      firstLine("sdmc:/first.txt", (char[64]){0}, 64));
  /* Reopened for writing, the stream writes and no longer reads. */
  again = freopen("sdmc:/third.txt", "w", f);
  const int wrote = fputs("the third file\n", again) >= 0;
  const int read = fgetc(again) != EOF;
  fclose(again);
  say("freopen for writing: wrote %s, read %s, third.txt holds \"%s\"", wrote ? "yes" : "no",
      read ? "yes" : "no", firstLine("sdmc:/third.txt", line, sizeof line));
  /* A file that cannot open: the stream is closed, and freopen says why. */
  f = fopen("sdmc:/first.txt", "r");
  errno = 0;
  again = freopen("sdmc:/missing/file.txt", "r", f);
  say("freopen onto a missing file: %s, %s", again == NULL ? "null" : "a stream", errnoName(errno));
}

static void reopenStandardInput(void) {
  char line[64] = "";
  /* The host has /etc/hostname; the card has its own, which the app must read. */
  mkdir("sdmc:/etc", 0777);
  FILE* f = fopen("sdmc:/etc/hostname", "w");
  fputs("the card's hostname\n", f);
  fclose(f);
  FILE* in = freopen("/etc/hostname", "r", stdin);
  if (in != NULL && fgets(line, sizeof line, stdin) == NULL) strcpy(line, "nothing");
  line[strcspn(line, "\n")] = '\0';
  say("freopen onto stdin: %s \"%s\"", in == stdin ? "read" : errnoName(errno), line);
  remove("sdmc:/etc/hostname");
  remove("sdmc:/etc");
}

static void temporaryFile(void) {
  char line[64] = "";
  errno = 0;
  FILE* none = tmpfile();
  say("tmpfile without /tmp: %s, %s", none == NULL ? "null" : "a stream", errnoName(errno));
  mkdir("sdmc:/tmp", 0777);
  FILE* f = tmpfile();
  fputs("kept for a while\n", f);
  rewind(f);
  fgets(line, sizeof line, f);
  line[strcspn(line, "\n")] = '\0';
  fclose(f);
  /* Gone at its close: the directory can go. */
  say("tmpfile: read \"%s\", /tmp removed after the close: %s", line,
      remove("sdmc:/tmp") == 0 ? "yes" : errnoName(errno));
}

static void memoryStreams(void) {
  char buffer[32] = "";
  FILE* f = fmemopen(buffer, sizeof buffer, "w");
  fprintf(f, "fmemopen %d", 42);
  fclose(f);
  char* grown = NULL;
  size_t size = 0;
  f = open_memstream(&grown, &size);
  fprintf(f, "open_memstream %s", "grows");
  fclose(f);
  say("memory: \"%s\", \"%s\" (%u bytes)", buffer, grown, (unsigned)size);
  free(grown);
}

static void ownBuffer(void) {
  static char buffer[16];
  char line[64];
  FILE* f = fopen("sdmc:/buffered.txt", "w");
  const int set = setvbuf(f, buffer, _IOFBF, sizeof buffer);
  fputs("through the app's own sixteen-byte buffer\n", f);
  fclose(f);
  say("setvbuf: %d, the file holds \"%s\"", set,
      firstLine("sdmc:/buffered.txt", line, sizeof line));
}

int main(void) {
  reopenCardStream();
  reopenStandardInput();
  temporaryFile();
  memoryStreams();
  ownBuffer();
  /* Last: standard output stays on the card for the rest of the run. */
  reopenStandardOutput();
  return 0;
}
