/*
 * Reports the arguments; the NULL envp leaves out the environment part.
 */
#include "report.h"

int main(int argc, char* argv[]) {
  report("C int main(int, char*[])", argc, argv, NULL);
  return 0;
}
