// "ac:u", the network connection's status, read from the system's state: not connected
// unless the command line or the script connects it.
//
//   command         reply word 2
//   GetStatus       3 connected to the internet, 1 not connected
//   GetWifiStatus   0 not connected; connected, 1 on the older models and 2 on the New ones
#pragma once

#include "sim/hw/system_status.h"
#include "sim/services/service.h"

namespace quill::sim {

class AcService final : public Service {
 public:
  explicit AcService(const SystemStatus& status);

 private:
  const SystemStatus& status_;
};

}  // namespace quill::sim
