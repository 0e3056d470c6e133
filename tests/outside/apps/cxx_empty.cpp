#include "report.h"

int main() {
  report("C++ int main()", 0, nullptr, nullptr);
  return 0;
}
