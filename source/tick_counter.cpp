// A tick counter: the ticks between the last two points an app measured at.
#include <3ds/os.h>
#include <3ds/svc.h>

extern "C" {

void osTickCounterStart(TickCounter* counter) {
  counter->elapsed = 0;
  counter->reference = svcGetSystemTick();
}

void osTickCounterUpdate(TickCounter* counter) {
  u64 now = svcGetSystemTick();
  counter->elapsed = now - counter->reference;
  counter->reference = now;
}

double osTickCounterRead(const TickCounter* counter) {
  return static_cast<double>(counter->elapsed) / TICKS_PER_MSEC;
}

}  // extern "C"
