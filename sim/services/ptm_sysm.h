// "ptm:sysm", the power service, as far as an app uses it: the user side's reads (ptm.h) and
// the New 3DS's CPU setting (bit 0 the faster clock, bit 1 the extra cache). It keeps every
// setting it was sent; the setting has no effect on the simulated clock.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/services/ptm.h"

namespace quill::sim {

class PtmSysmService final : public PtmService {
 public:
  explicit PtmSysmService(const SystemStatus& status);

  // Every setting accepted, oldest first.
  const std::vector<uint8_t>& cpuSettings() const { return cpuSettings_; }

 private:
  IpcReply configureNew3DSCPU(ServiceContext& ctx, const IpcRequest& req);

  std::vector<uint8_t> cpuSettings_;
};

}  // namespace quill::sim
