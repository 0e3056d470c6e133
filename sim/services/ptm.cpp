/*
 * Answers parameterless commands with one word each. The constructor pairs every command id with a
 * small reader, and query wraps that reader in a handler which applies it to the status at each
 * request, so replies follow changes in the state.
 */
#include "sim/services/ptm.h"

#include <utility>

namespace quill::sim {

template <typename Read>
void PtmService::query(uint16_t id, const char* name, Read read) {
  command(id, name, 0, 0, [this, read](ServiceContext&, const IpcRequest&) {
    IpcReply reply;
    // The cast lets readers return bool, int or an enum; true becomes 1.
    reply.normal = {static_cast<uint32_t>(read(status_))};
    return reply;
  });
}

PtmService::PtmService(std::string name, const SystemStatus& status)
    : Service(std::move(name)), status_(status) {
  query(0x0005, "GetAdapterState", [](const SystemStatus& s) { return s.settings().adapter; });
  query(0x0006, "GetShellState", [](const SystemStatus& s) { return s.settings().shellOpen; });
  query(0x0007, "GetBatteryLevel", [](const SystemStatus& s) { return s.batteryBars(); });
  query(0x0008, "GetBatteryChargeState", [](const SystemStatus& s) { return s.charging(); });
  query(0x0009, "GetPedometerState", [](const SystemStatus&) { return 0; });
  query(0x000C, "GetTotalStepCount", [](const SystemStatus& s) { return s.settings().steps; });
}

}  // namespace quill::sim
