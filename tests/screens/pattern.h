/* The known pixels the screens app draws and the screens test looks for: a few points on each
 * screen, corners among them, each in a colour whose channels are all 0 or 255, so that every
 * format holds it exactly. The second picture gives each point the next point's colour. */
#pragma once

#include <stdint.h>

typedef struct {
  int screen; /* 0 upper, 1 lower */
  int x, y;   /* on the screen, y = 0 at the top */
  uint8_t r, g, b;
} PatternPoint;

static const PatternPoint kPattern[] = {
    {0, 0, 0, 255, 0, 0},         {0, 399, 0, 0, 255, 0},    {0, 0, 239, 0, 0, 255},
    {0, 399, 239, 255, 255, 255}, {0, 123, 45, 255, 255, 0}, {0, 200, 120, 0, 255, 255},
    {0, 7, 201, 255, 0, 255},     {1, 0, 0, 0, 255, 0},      {1, 319, 0, 0, 0, 255},
    {1, 0, 239, 255, 255, 0},     {1, 319, 239, 255, 0, 0},  {1, 160, 120, 255, 255, 255},
    {1, 31, 17, 0, 255, 255},
};

enum { kPatternPoints = sizeof(kPattern) / sizeof(kPattern[0]) };

/* Point i's colour in picture `picture` (0 or 1). */
static inline const PatternPoint* patternColour(int i, int picture) {
  return &kPattern[(i + picture) % kPatternPoints];
}
