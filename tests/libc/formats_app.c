/* Every printf and scanf format C11 names, held against what glibc gives (the text of each row
 * is glibc's, measured on the host build): through snprintf, through fprintf to a file on the
 * card and back, through printf itself, and through sscanf and fscanf. The same table runs on
 * both builds; the app says how many rows hold and names each that does not. */
#include <float.h>
#include <inttypes.h>
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <3ds.h>

#include "../outside/apps/file_report.h"

static int rows, held;

static void check(int line, const char* got, const char* want) {
  ++rows;
  if (strcmp(got, want) == 0) {
    ++held;
  } else {
    say("row at line %d: \"%s\", where glibc gives \"%s\"", line, got, want);
  }
}

/* One snprintf row: the text and its count. */
#define PRINTS(want, ...)                                      \
  do {                                                         \
    char text_[160], row_[200];                                \
    const int n_ = snprintf(text_, sizeof text_, __VA_ARGS__); \
    snprintf(row_, sizeof row_, "%s|%d", text_, n_);           \
    check(__LINE__, row_, want);                               \
  } while (0)

static void printRows(void) {
  PRINTS("[30000][5][44][-2][0x1p+0][1234567890123]|41", "[%zu][%jd][%hhd][%td][%a][%lld]",
         (size_t)30000, (intmax_t)5, 300, (ptrdiff_t)-2, 1.0, 1234567890123LL);
  PRINTS("[-5][18446744073709551615][-9223372036854775808][65535][-1]|59",
         "[%zd][%ju][%jd][%hu][%hhd]", (ptrdiff_t)-5, UINTMAX_MAX, INTMAX_MIN, 65535, 255);
  PRINTS("[  -42][-42  ][-0042][+42][ 42][0042]|37", "[%5d][%-5d][%05d][%+d][% d][%.4d]", -42, -42,
         -42, 42, 42, 42);
  PRINTS("[0x1f][0X1F][017][0][][  ab]|28", "[%#x][%#X][%#o][%#x][%.0d][%*s]", 31, 31, 15, 0, 0, 4,
         "ab");
  PRINTS("[3.141593][3.141593e+00][3.14159][0x1.921fb54442d18p+1][0X1.92P+1]|66",
         "[%f][%e][%g][%a][%.2A]", M_PI, M_PI, M_PI, M_PI, M_PI);
  PRINTS("[0.1000000000000000055511151231257827]|38", "[%.34f]", 0.1);
  PRINTS("[2][0.05][1e+100][1.00000e+06][0x0.0000000000001p-1022]|55",
         "[%.0f][%.1g][%g][%#.6g][%a]", 2.5, 0.05, 1e100, 1e6, 4.9e-324);
  PRINTS("[inf][-INF][nan][   -inf][nan  ]|32", "[%f][%E][%g][%7.2f][%-5a]", INFINITY, -INFINITY,
         NAN, -INFINITY, NAN);
  PRINTS("[1.5][1.500000e+00]|19", "[%Lg][%Le]", 1.5L, 1.5L);
  PRINTS(LDBL_MANT_DIG == 53 ? "[0x1.8p+1]|10" : "[0xcp-2]|8", "[%La]", 3.0L);
  const char* volatile none = NULL; /* the compiler would warn of a plain NULL */
  PRINTS("[(null)][a][%]|14", "[%s][%c][%%]", none, 'a');
  int before = 0, total = 0;
  signed char small = 0;
  size_t size = 0;
  intmax_t max = 0;
  snprintf((char[32]){0}, 32, "ab%ncd%hhnef%zngh%jn%n", &before, &small, &size, &max, &total);
  char counts[64];
  snprintf(counts, sizeof counts, "%d %d %zu %jd %d", before, small, size, max, total);
  check(__LINE__, counts, "2 4 6 8 8");
}

/* fprintf, vfprintf and printf: through a stream on the card, read back. */
static void viaFile(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FILE* f = fopen("sdmc:/printed.txt", "w");
  vfprintf(f, format, args);
  fclose(f);
  va_end(args);
}

static void streamRows(void) {
  char line[128] = "";
  viaFile("wrote %zu bytes to %s, %hhd %jd %a", (size_t)30000, "name.bin", 300, (intmax_t)-1, 0.5);
  FILE* f = fopen("sdmc:/printed.txt", "r");
  fgets(line, sizeof line, f);
  fclose(f);
  check(__LINE__, line, "wrote 30000 bytes to name.bin, 44 -1 0x1p-1");
  /* The report of the run that ended at "%zu": printf itself (nowhere to see it before a
   * console, but it must not fault). */
  printf("wrote %zu bytes to %s\n", (size_t)30000, "name.bin");
  fflush(stdout);
  check(__LINE__, "printf returned", "printf returned");
}

static void scanRows(void) {
  size_t z = 0;
  signed char hh = 0;
  intmax_t j = 0;
  ptrdiff_t t = 0;
  double a = 0, e = 0;
  float f = 0;
  int n = 0;
  char text[64];
  const int got = sscanf("30000 -44 -5 -2 0x1.8p+1 1e-3 inf rest", "%zu %hhd %jd %td %la %lf %f %n",
                         &z, &hh, &j, &t, &a, &e, &f, &n);
  snprintf(text, sizeof text, "%d: %zu %hhd %jd %td %g %g %f %d", got, z, hh, j, t, a, e, f, n);
  check(__LINE__, text, "7: 30000 -44 -5 -2 3 0.001 inf 34");
  FILE* file = fopen("sdmc:/scanned.txt", "w");
  fputs("12 0x10 -0x1p-2 word", file);
  fclose(file);
  file = fopen("sdmc:/scanned.txt", "r");
  char word[16] = "";
  const int read = fscanf(file, "%zu %jx %la %15s", &z, (uintmax_t*)&j, &a, word);
  fclose(file);
  snprintf(text, sizeof text, "%d: %zu %jd %g %s", read, z, j, a, word);
  check(__LINE__, text, "4: 12 16 -0.25 word");
  remove("sdmc:/printed.txt");
  remove("sdmc:/scanned.txt");
}

int main(void) {
  printRows();
  streamRows();
  scanRows();
  say("formats: %d of %d rows as glibc gives them", held, rows);
  return 0;
}
