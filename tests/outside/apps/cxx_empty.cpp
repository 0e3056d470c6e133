/*
 * Reports only a form string, fetched from a C library.
 */
#include "report.h"

// Without C linkage the mangled name would not match form.c's.
extern "C" const char* cxxEmptyForm(void);

int main() {
  report(cxxEmptyForm(), 0, nullptr, nullptr);
  return 0;
}
