// When the input services sample the buttons and the touch screen: once per vertical blank,
// after the front end's script has applied the frame's events and before the GPU interrupts
// wake the app. The console samples faster than it refreshes the screen, but the simulated
// input only changes at a vertical blank (the script's frames), so more samples would only
// repeat the same one; this way every frame's scan sees exactly that frame's input, in
// virtual and real time alike.
#pragma once

#include <memory>

#include "sim/hw/hardware.h"
#include "sim/services/hid.h"
#include "sim/services/ir_rst.h"

namespace quill::sim {

// Each sample also signals the pad event (and the motion sensors' while they are enabled) and, with
// the extra pad (null on the older model), its event, as the console does after writing a sample.
void attachInputSampler(Kernel& kernel, Hardware& hardware, std::shared_ptr<HidModule> hid,
                        std::shared_ptr<IrRstService> extraPad);

}  // namespace quill::sim
