/* An app with 8 MiB of zero-initialised data that returns at once: its start-up beside the
 * empty app's is what the loader spends on zero pages. The array has external linkage, so the
 * compiler cannot tell it is never written and drop it. */
char zeroes[8 << 20];

int main(int argc, char** argv) {
  (void)argv;
  return zeroes[argc];
}
