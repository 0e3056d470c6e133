/* The benchmark's work as a console app, taking the arguments the bare executable takes. */
#include "work/work.h"

int main(int argc, char** argv) {
  return workMain(argc, argv);
}
