/* One printf of a mebibyte of text on the console (lines of 64 characters), then the end. */
#include <3ds.h>

#include <stdio.h>
#include <stdlib.h>

enum { kBytes = 1 << 20, kLine = 64 };

int main(void) {
  gfxInitDefault();
  consoleInit(GFX_TOP, NULL);
  char* text = malloc(kBytes + 1);
  if (!text) return 1;
  for (int i = 0; i < kBytes; i++) text[i] = (i % kLine == kLine - 1) ? '\n' : (char)('a' + i % 26);
  text[kBytes] = '\0';
  printf("%s", text);
  free(text);
  gfxExit();
  return 0;
}
