// An app that keeps the runtime's own service hooks, so every request it makes is theirs.
#include <3ds.h>

int main(int argc, char** argv) {
  return 0;
}
