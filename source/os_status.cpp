// The device state the kernel keeps on its shared page for every process to read without a
// request: the 3D slider (a float at +0x80) and the Wi-Fi signal (a byte at +0x66). The kernel
// stores each whole, so one load sees a value it wrote.
#include <3ds/os.h>

#include <string.h>

extern "C" {

float osGet3DSliderState(void) {
  const u32 bits =
      __atomic_load_n(reinterpret_cast<const u32*>(OS_3D_SLIDER_STATE), __ATOMIC_ACQUIRE);
  float position;
  memcpy(&position, &bits, sizeof position);
  return position;
}

u8 osGetWifiStrength(void) {
  return __atomic_load_n(reinterpret_cast<const u8*>(OS_WIFI_STRENGTH), __ATOMIC_ACQUIRE);
}

}  // extern "C"
