/*
 * Reports the arguments and whether envp's first entry is null.
 */
#include "report.h"

int main(int argc, char** argv, char** envp) {
  report("C++ int main(int, char**, char**)", argc, argv, envp);
  return 0;
}
