/*
 * Ties the input services to the vertical blank: a blank that runs samples them and signals their
 * events, while skipped blanks only move the rings on.
 */
#include "sim/services/input_sampler.h"

#include <utility>

#include "sim/kernel/kernel.h"

namespace quill::sim {

void attachInputSampler(Kernel& kernel, Hardware& hardware, std::shared_ptr<HidModule> hid,
                        std::shared_ptr<IrRstService> extraPad) {
  // This handler copies the pointers and must be registered first, since the next one moves them
  // out.
  hardware.vblank.onSkip([hid, extraPad](uint64_t frames) {
    hid->skip(frames);
    if (extraPad) extraPad->skip(frames);
  });
  hardware.vblank.onVBlank(VBlank::Stage::Input, [&kernel, hid = std::move(hid),
                                                  extraPad = std::move(extraPad)](uint64_t) {
    const uint64_t tick = kernel.nowLocked();
    for (KEvent* event : hid->sample(tick)) kernel.signalEventLocked(*event);
    if (extraPad) {
      extraPad->sample(tick);
      kernel.signalEventLocked(extraPad->event());
    }
  });
}

}  // namespace quill::sim
