/* Single-precision matrix multiply: 32 by 32 matrices, the product fed back as the next left
 * operand, scaled so the values stay finite. */
#include "work.h"

enum { N = 32 };

static float a[N][N], b[N][N], c[N][N];

static void workMultiply(void) {
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      float sum = 0.0f;
      for (int k = 0; k < N; k++) sum += a[i][k] * b[k][j];
      c[i][j] = sum;
    }
}

unsigned workMatmul(unsigned rounds) {
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      a[i][j] = (float)((i * 7 + j * 3) % 17) / 17.0f;
      b[i][j] = (float)((i * 5 + j * 11) % 13) / (13.0f * N);
    }
  for (unsigned r = 0; r < rounds; r++) {
    workMultiply();
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) a[i][j] = c[i][j] + (float)(i == j);
  }
  unsigned sum = 0;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) sum = sum * 31 + (unsigned)(c[i][j] * 1000.0f);
  return sum;
}
