/*
 * Each reply is one word worked out from the shared SystemStatus when the request arrives, so a
 * connection made or dropped during a run shows in the next answer.
 */
#include "sim/services/ac.h"

namespace quill::sim {

namespace {

constexpr uint32_t kStatusDisconnected = 1, kStatusInternet = 3;

IpcReply word(uint32_t value) {
  IpcReply reply;
  reply.normal = {value};
  return reply;
}

}  // namespace

// The status is kept by reference and must outlive the service.
AcService::AcService(const SystemStatus& status) : Service("ac:u"), status_(status) {
  command(0x000C, "GetStatus", 0, 0, [this](ServiceContext&, const IpcRequest&) {
    return word(status_.settings().wifi > 0 ? kStatusInternet : kStatusDisconnected);
  });
  command(0x000D, "GetWifiStatus", 0, 0, [this](ServiceContext&, const IpcRequest&) {
    const SystemSettings& s = status_.settings();
    if (s.wifi == 0) return word(0);
    return word(s.newModel() ? 2 : 1);
  });
}

}  // namespace quill::sim
