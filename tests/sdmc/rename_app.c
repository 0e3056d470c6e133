/* rename as POSIX has it, one line a case: what rename said, then every entry left in the
 * case's own directory (a file with its text), so that a failed rename shows it removed
 * nothing. Each case starts in a fresh directory, made the default one, with the entries it
 * names ("d/" a directory, "f=text" a file). */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../outside/apps/file_report.h"

struct Case {
  const char* what;
  const char* entries;
  const char* from;
  const char* to;
};

static const struct Case kCases[] = {
    {"a file onto itself", "save.dat=keep", "save.dat", "save.dat"},
    {"a file onto itself by another path", "save.dat=keep d/", "save.dat", "d/../save.dat"},
    {"a file onto itself in other case", "a.txt=keep", "a.txt", "A.TXT"},
    {"a directory onto itself", "d/ d/f=keep", "d", "./d/"},
    {"a directory into its own subdirectory", "d/ d/f=keep d/sub/", "d", "d/sub"},
    {"a directory into its own subtree, a new name", "d/ d/f=keep", "d", "d/new"},
    {"a directory into its subtree in other case", "D/ D/sub/", "D", "d/sub"},
    {"a file into a path under itself", "f=keep", "f", "f/g"},
    {"a file to a new name", "a=moved", "a", "c"},
    {"a file onto a file", "a=new b=old", "a", "b"},
    {"a file onto a directory", "a=keep d/", "a", "d"},
    {"a directory onto a file", "d/ f=keep", "d", "f"},
    {"a directory onto an empty directory", "d/ d/f=moved e/", "d", "e"},
    {"a directory onto a directory with entries", "d/ e/ e/g=keep", "d", "e"},
    {"a directory onto its own parent", "d/ d/sub/", "d/sub", "d"},
    {"a missing file onto a file", "b=keep", "missing", "b"},
    {"a missing file onto itself", "", "missing", "missing"},
    {"a file into a missing directory", "a=keep", "a", "nowhere/a"},
};

static void make(const char* entries) {
  char spec[128];
  snprintf(spec, sizeof spec, "%s", entries);
  for (char* name = strtok(spec, " "); name != NULL; name = strtok(NULL, " ")) {
    char* text = strchr(name, '=');
    if (text == NULL) {
      mkdir(name, 0777);
      continue;
    }
    *text++ = '\0';
    FILE* f = fopen(name, "w");
    fputs(text, f);
    fclose(f);
  }
}

static int byName(const void* a, const void* b) {
  return strcmp((const char*)a, (const char*)b);
}

/* Appends the entries under `dir` to `out`, sorted, each " name/" or " name=text". */
static void list(const char* dir, char* out, size_t room) {
  char names[16][64];
  int n = 0;
  DIR* d = opendir(dir);
  struct dirent* e;
  while (d != NULL && n < 16 && (e = readdir(d)) != NULL)
    snprintf(names[n++], sizeof names[0], "%.63s", e->d_name);
  if (d != NULL) closedir(d);
  qsort(names, (size_t)n, sizeof names[0], byName);
  for (int i = 0; i < n; ++i) {
    char path[128], text[32] = "";
    snprintf(path, sizeof path, "%.60s/%.63s", dir, names[i]);
    struct stat st;
    stat(path, &st);
    const size_t used = strlen(out);
    if (S_ISDIR(st.st_mode)) {
      snprintf(out + used, room - used, " %s/", path + 2);
      list(path, out, room);
    } else {
      FILE* f = fopen(path, "r");
      const size_t got = f != NULL ? fread(text, 1, sizeof text - 1, f) : 0;
      text[got] = '\0';
      if (f != NULL) fclose(f);
      snprintf(out + used, room - used, " %s=%s", path + 2, text);
    }
  }
}

int main(void) {
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    const struct Case* c = &kCases[i];
    char dir[32];
    snprintf(dir, sizeof dir, "sdmc:/case%02u", (unsigned)i);
    mkdir(dir, 0777);
    chdir(dir);
    make(c->entries);
    errno = 0;
    const int failed = rename(c->from, c->to) != 0;
    char left[512] = "";
    list(".", left, sizeof left);
    say("%-45s %-9s left:%s", c->what, failed ? errnoName(errno) : "succeeded", left);
  }
  return 0;
}
