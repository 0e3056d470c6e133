/* The bare executable's one piece of argument handling: a decimal number, 0 when there is none. */
unsigned parseRounds(const char* text);

unsigned parseRounds(const char* text) {
  unsigned rounds = 0;
  while (text && *text >= '0' && *text <= '9') rounds = rounds * 10 + (unsigned)(*text++ - '0');
  return rounds;
}
