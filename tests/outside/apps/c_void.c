#include "report.h"

int main(void) {
  report(FORM, 0, NULL, NULL);
  return 0;
}
