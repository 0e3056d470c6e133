// The microcontroller's hardware service client.
#include <3ds/services/mcuhwc.h>

#include "services/ipc_command.h"
#include "services/service_session.h"

namespace {

// Reads microcontroller registers over one counted session: the three level getters go through
// readByte, which calls the general register read, so all of them need a successful mcuHwcInit
// first.
service_session::Session mcuHwc{"mcu::HWC"};

constexpr u8 k3dSlider = 0x08, kSoundSlider = 0x09, kBatteryPercent = 0x0B;

// One register into *level, only when the service read it.
Result readByte(u8 reg, u8* level) {
  u8 value = 0;
  const Result rc = MCUHWC_ReadRegister(reg, &value, 1);
  if (R_SUCCEEDED(rc) && level != nullptr) *level = value;
  return rc;
}

}  // namespace

extern "C" {

Result mcuHwcInit(void) {
  return mcuHwc.open();
}

void mcuHwcExit(void) {
  mcuHwc.close();
}

Result MCUHWC_ReadRegister(u8 reg, void* data, u32 size) {
  // Header 0x00010082 counts two normal words, reg and size, and two translate words, the buffer's
  // descriptor and address; the service writes into data in place.
  return ipc::send<0x00010082>(mcuHwc.handle, reg, size, ipc::Buffer{data, size, IPC_BUFFER_W})
      .result();
}

Result MCUHWC_GetBatteryLevel(u8* level) {
  return readByte(kBatteryPercent, level);
}

Result MCUHWC_GetSoundSliderLevel(u8* level) {
  return readByte(kSoundSlider, level);
}

Result MCUHWC_Get3dSliderLevel(u8* level) {
  return readByte(k3dSlider, level);
}

}  // extern "C"
