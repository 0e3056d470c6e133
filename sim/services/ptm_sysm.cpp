/*
 * Adds the CPU setting command to the power service's reads and records each accepted value.
 */
#include "sim/services/ptm_sysm.h"

#include <string>

#include "sim/services/result_codes.h"

namespace quill::sim {

namespace {
constexpr uint32_t kHighestSetting = 3;
}  // namespace

PtmSysmService::PtmSysmService(const SystemStatus& status) : PtmService("ptm:sysm", status) {
  command(0x0818, "ConfigureNew3DSCPU", 1, 0, &PtmSysmService::configureNew3DSCPU);
}

IpcReply PtmSysmService::configureNew3DSCPU(ServiceContext&, const IpcRequest& req) {
  const uint32_t value = req.normal[0];
  // Tested before the narrowing to a byte, which would turn 0x100 into 0. Values 0 to 3 pass.
  if (value > kHighestSetting)
    return IpcReply::error(rc::kOutOfRange, "no CPU setting " + std::to_string(value));
  cpuSettings_.push_back(static_cast<uint8_t>(value));
  return {};
}

}  // namespace quill::sim
