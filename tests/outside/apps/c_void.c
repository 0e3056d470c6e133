#include "report.h"

/* PARAMETERS comes from the app's CMakeLists. */
#define TEXT(words) #words
#define FORM(parameters) "C int main(" TEXT(parameters) ")"

int main(void) {
  report(FORM(PARAMETERS), 0, NULL, NULL);
  return 0;
}
