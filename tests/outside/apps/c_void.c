#include "report.h"

int main(void) {
  report("C int main(void)", 0, NULL, NULL);
  return 0;
}
