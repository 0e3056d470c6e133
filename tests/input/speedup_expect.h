// What __vexo_speedup_config must send, checked on both models: one open of the power
// service, one ConfigureNew3DSCPU with `setting`, one close.
#pragma once

#include <cstdint>

namespace inputtest {

void expectSpeedupSends(uint32_t setting);

}  // namespace inputtest
