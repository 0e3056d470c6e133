// The services every simulated console offers, set up for one run.
#pragma once

#include "sim/kernel/kernel.h"
#include "sim/loader/run.h"

namespace quill::sim {

void registerServices(Kernel& kernel, const RunOptions& options);

class AppletManager;
// The applet manager behind the "APT:*" services (the buttons, the lid, the HOME menu act on
// it); null in a kernel without them.
AppletManager* appletManager(Kernel& kernel);

}  // namespace quill::sim
