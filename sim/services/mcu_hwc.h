// "mcu::HWC", the microcontroller's hardware service: its registers, read from the system's
// state. ReadRegister(first, size) writes registers first to first + size - 1 into the
// client's buffer; a register the simulator does not keep reads 0.
//
//   register  contents
//   0x08      the 3D slider, raw: 0 (down) to 0xFF (up)
//   0x09      the volume slider: 0 to 0x3F
//   0x0B      the battery, percent
#pragma once

#include "sim/hw/system_status.h"
#include "sim/services/service.h"

namespace quill::sim {

class McuHwcService final : public Service {
 public:
  static constexpr uint32_t kRegisters = 0x100;

  explicit McuHwcService(const SystemStatus& status);

 private:
  uint8_t registerValue(uint32_t index) const;
  IpcReply readRegister(ServiceContext& ctx, const IpcRequest& req);

  const SystemStatus& status_;
};

}  // namespace quill::sim
