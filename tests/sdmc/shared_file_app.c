/* Two threads, one on each core, write one file at once, 1,000 records of 100 bytes each; then
 * the file must hold all 2,000 records whole, each once. First through two streams opened for
 * appending (one each), flushed after every record; then through one stream both threads
 * fwrite() to, which the C library's lock on the stream must keep whole; then through one
 * descriptor both threads write(), and last through one descriptor both threads read() back. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <3ds.h>

#include "../outside/apps/file_report.h"

#define RECORDS 1000
#define RECORD 100

static int sharedFd;
static FILE* sharedStream;
/* What the reading threads found: how often each record came. */
static unsigned char seen[2][RECORDS];
static int torn;

static void recordOf(int thread, int n, char* out) {
  memset(out, '.', RECORD);
  const int used = snprintf(out, RECORD, "thread %d record %04d ", thread, n);
  out[used] = '.';
  out[RECORD - 1] = '\n';
}

/* Counts the record in `bytes` into `seen`, or as torn when it is none. */
static void count(const char* bytes) {
  int thread, n;
  char expected[RECORD];
  if (sscanf(bytes, "thread %d record %d ", &thread, &n) != 2 || thread < 0 || thread > 1 ||
      n < 0 || n >= RECORDS) {
    __atomic_fetch_add(&torn, 1, __ATOMIC_RELAXED);
    return;
  }
  recordOf(thread, n, expected);
  if (memcmp(bytes, expected, RECORD) != 0) {
    __atomic_fetch_add(&torn, 1, __ATOMIC_RELAXED);
    return;
  }
  __atomic_fetch_add(&seen[thread][n], 1, __ATOMIC_RELAXED);
}

static int wholeOnce(void) {
  int once = 0;
  for (int t = 0; t < 2; ++t) {
    for (int n = 0; n < RECORDS; ++n) once += seen[t][n] == 1;
  }
  return once;
}

static void appendRecords(void* arg) {
  const int thread = (int)(intptr_t)arg;
  FILE* f = fopen("sdmc:/appended.txt", "a");
  char record[RECORD];
  for (int n = 0; n < RECORDS; ++n) {
    recordOf(thread, n, record);
    fwrite(record, 1, RECORD, f);
    fflush(f);
  }
  fclose(f);
}

static void fwriteRecords(void* arg) {
  const int thread = (int)(intptr_t)arg;
  char record[RECORD];
  for (int n = 0; n < RECORDS; ++n) {
    recordOf(thread, n, record);
    fwrite(record, 1, RECORD, sharedStream);
  }
}

static void writeRecords(void* arg) {
  const int thread = (int)(intptr_t)arg;
  char record[RECORD];
  for (int n = 0; n < RECORDS; ++n) {
    recordOf(thread, n, record);
    write(sharedFd, record, RECORD);
  }
}

static void readRecords(void* arg) {
  (void)arg;
  char record[RECORD];
  while (read(sharedFd, record, RECORD) == RECORD) count(record);
}

static void onBothCores(ThreadFunc work) {
  Thread threads[2];
  for (int core = 0; core < 2; ++core)
    threads[core] = threadCreate(work, (void*)(intptr_t)core, 0x8000, 0x30, core, false);
  for (int core = 0; core < 2; ++core) {
    threadJoin(threads[core], U64_MAX);
    threadFree(threads[core]);
  }
}

/* Reads `path` back in this thread, and says what it holds. */
static void report(const char* how, const char* path) {
  memset(seen, 0, sizeof seen);
  torn = 0;
  FILE* f = fopen(path, "r");
  char record[RECORD];
  long bytes = 0;
  size_t got;
  while ((got = fread(record, 1, RECORD, f)) > 0) {
    bytes += (long)got;
    if (got == RECORD) count(record);
  }
  fclose(f);
  say("%s: %ld bytes, %d records whole and once, %d torn", how, bytes, wholeOnce(), torn);
}

int main(void) {
  onBothCores(appendRecords);
  report("two streams appending", "sdmc:/appended.txt");

  sharedStream = fopen("sdmc:/shared.txt", "w");
  onBothCores(fwriteRecords);
  fclose(sharedStream);
  report("one stream shared", "sdmc:/shared.txt");

  sharedFd = open("sdmc:/written.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  onBothCores(writeRecords);
  close(sharedFd);
  report("one descriptor written", "sdmc:/written.txt");

  memset(seen, 0, sizeof seen);
  torn = 0;
  sharedFd = open("sdmc:/written.txt", O_RDONLY);
  onBothCores(readRecords);
  close(sharedFd);
  say("one descriptor read: %d records whole and once, %d torn", wholeOnce(), torn);
  /* The records' order is the threads' race: nothing of it stays for the builds' cards to be
   * held against each other. */
  unlink("sdmc:/appended.txt");
  unlink("sdmc:/written.txt");
  unlink("sdmc:/shared.txt");
  return 0;
}
