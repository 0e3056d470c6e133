/*
 * Reports the arguments from C++; a null envp adds nothing.
 */
#include "report.h"

int main(int argc, char** argv) {
  report("C++ int main(int, char**)", argc, argv, nullptr);
  return 0;
}
