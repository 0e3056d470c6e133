// The power services ("ptm:u", and "ptm:sysm" which answers the same commands and more): the
// battery, the charger, the lid and the pedometer, read from the system's state.
//
//   command                 reply word 2
//   GetAdapterState         1 while the charger is plugged in
//   GetShellState           1 while the lid is open
//   GetBatteryLevel         the battery in bars, 0 to 5
//   GetBatteryChargeState   1 while the battery charges
//   GetPedometerState       0: the simulated pedometer never counts on its own
//   GetTotalStepCount       the steps counted so far
#pragma once

#include <string>

#include "sim/hw/system_status.h"
#include "sim/services/service.h"

namespace quill::sim {

class PtmService : public Service {
 public:
  PtmService(std::string name, const SystemStatus& status);

 private:
  // One reply word, read from the state when the request comes.
  template <typename Read>
  void query(uint16_t id, const char* name, Read read);

  const SystemStatus& status_;
};

}  // namespace quill::sim
