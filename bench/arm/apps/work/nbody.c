/* Double-precision n-body: five bodies, every pair's distance through a square root, a small
 * time step. The checksum is the energy at the end, scaled to an integer. */
#include <math.h>

#include "work.h"

enum { BODIES = 5 };

struct Body {
  double x, y, z, vx, vy, vz, mass;
};

static struct Body bodies[BODIES];

static void workAdvance(double dt) {
  for (int i = 0; i < BODIES; i++)
    for (int j = i + 1; j < BODIES; j++) {
      const double dx = bodies[i].x - bodies[j].x, dy = bodies[i].y - bodies[j].y,
                   dz = bodies[i].z - bodies[j].z;
      const double d2 = dx * dx + dy * dy + dz * dz;
      /* Multiplying dx, dy and dz by mag divides them by the distance cubed, leaving an
         inverse-square pull: at distance 2, d2 * sqrt(d2) is 4 * 2 = 8. */
      const double mag = dt / (d2 * sqrt(d2));
      /* The loops visit each pair once, so both bodies change here, with opposite signs, which
         conserves momentum. */
      bodies[i].vx -= dx * bodies[j].mass * mag;
      bodies[i].vy -= dy * bodies[j].mass * mag;
      bodies[i].vz -= dz * bodies[j].mass * mag;
      bodies[j].vx += dx * bodies[i].mass * mag;
      bodies[j].vy += dy * bodies[i].mass * mag;
      bodies[j].vz += dz * bodies[i].mass * mag;
    }
  /* Positions move only after every pair is done, so a step's pulls all come from the same
     positions. */
  for (int i = 0; i < BODIES; i++) {
    bodies[i].x += dt * bodies[i].vx;
    bodies[i].y += dt * bodies[i].vy;
    bodies[i].z += dt * bodies[i].vz;
  }
}

static double workEnergy(void) {
  double e = 0.0;
  for (int i = 0; i < BODIES; i++) {
    const struct Body* b = &bodies[i];
    e += 0.5 * b->mass * (b->vx * b->vx + b->vy * b->vy + b->vz * b->vz);
    for (int j = i + 1; j < BODIES; j++) {
      const double dx = b->x - bodies[j].x, dy = b->y - bodies[j].y, dz = b->z - bodies[j].z;
      e -= b->mass * bodies[j].mass / sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  return e;
}

unsigned workNbody(unsigned rounds) {
  for (int i = 0; i < BODIES; i++) {
    /* Set afresh on each call, so the checksum depends on rounds alone; x = i starts the bodies
       apart, so no first distance is zero. */
    bodies[i] = (struct Body){
        (double)i, (double)(i * i) * 0.5, (double)(BODIES - i) * 0.25, 0.01 * i, -0.02 * i,
        0.005,     1.0 + 0.1 * i};
  }
  for (unsigned r = 0; r < rounds; r++) workAdvance(0.001);
  /* Converting a negative double straight to unsigned is undefined; through long long it wraps, so
     -1 becomes 4294967295. */
  return (unsigned)(long long)(workEnergy() * 1e6);
}
