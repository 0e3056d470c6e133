/*
 * Serves register reads by checking the range, finding the client's buffer and filling it one byte
 * per register from the live system status.
 */
#include "sim/services/mcu_hwc.h"

#include "sim/kernel/trace_text.h"
#include "sim/services/lent_buffer.h"
#include "sim/services/result_codes.h"

namespace quill::sim {

namespace {
constexpr uint32_t k3DSlider = 0x08, kVolume = 0x09, kBattery = 0x0B;
}  // namespace

McuHwcService::McuHwcService(const SystemStatus& status) : Service("mcu::HWC"), status_(status) {
  command(0x0001, "ReadRegister", 2, 2, &McuHwcService::readRegister);
}

uint8_t McuHwcService::registerValue(uint32_t index) const {
  switch (index) {
    case k3DSlider:
      return status_.slider3DRaw();
    case kVolume:
      return status_.settings().volume;
    case kBattery:
      return status_.settings().batteryPercent;
    default:
      return 0;
  }
}

IpcReply McuHwcService::readRegister(ServiceContext& ctx, const IpcRequest& req) {
  const uint32_t first = req.normal[0], size = req.normal[1];
  // Subtracting avoids the wrap that first + size could have: from 0xFF a size of 1 passes and 2
  // is refused. The first test keeps the subtraction from going below zero.
  if (first >= kRegisters || size > kRegisters - first) {
    return IpcReply::error(rc::kOutOfRange,
                           formatted("registers 0x%x and %u after it: past the last", first, size));
  }
  // The 4 asks for a buffer the service may write.
  uint8_t* out = lentBytes(ctx, req, size, 4);
  if (out == nullptr)
    return IpcReply::error(rc::kInvalidCommandShape, "no buffer of the size read to write");
  for (uint32_t i = 0; i < size; i++) out[i] = registerValue(first + i);
  return {};
}

}  // namespace quill::sim
