/*
 * Builds the services for one run and ties them to the kernel and the hardware. The order follows
 * the dependencies: the GPU service comes before the applet manager, the HOME menu and the library
 * applets that use it, and the input modules come before the sampler that feeds from them. Shared
 * pointers held in callbacks keep objects alive after registerServices returns, while the hardware
 * also gets plain pointers to some of them.
 */
#include "sim/services/registry.h"

#include <cstdio>

#include "sim/services/ac.h"
#include "sim/services/apt.h"
#include "sim/services/cfg.h"
#include "sim/services/error_applet.h"
#include "sim/services/fs_user.h"
#include "sim/services/gsp_gpu.h"
#include "sim/services/hid.h"
#include "sim/services/home_menu.h"
#include "sim/services/input_sampler.h"
#include "sim/services/ir_rst.h"
#include "sim/services/keyboard_applet.h"
#include "sim/services/mcu_hwc.h"
#include "sim/services/ptm.h"
#include "sim/services/ptm_sysm.h"
#include "sim/services/sd_card.h"
#include "sim/services/srv.h"

namespace quill::sim {

namespace {

// The software keyboard and the error display, beside the HOME menu stand-in; they live as
// long as the applet manager and the vertical blank's hooks that hold them.
void addLibraryApplets(Kernel& kernel, const RunOptions& options, Hardware& hardware,
                       AppletManager& applets, GspGpuService& gpu) {
  std::function<bool()> pending = options.eventsPending;
  // Calling an empty std::function throws. With this default an applet nobody answers starts its
  // quiet wait at once.
  if (!pending) pending = [] { return false; };
  const LibraryApplet::Devices devices{kernel,          hardware.display, gpu,
                                       hardware.vblank, hardware.input,   pending};
  auto keyboard = std::make_shared<KeyboardApplet>(devices);
  // A plain pointer that owns nothing; the hooks registered below share ownership of the applet.
  hardware.keyboard = keyboard.get();
  const std::pair<uint16_t, std::shared_ptr<LibraryApplet>> all[] = {
      {kSoftwareKeyboardAppId, keyboard},
      {kErrorDisplayAppId, std::make_shared<ErrorApplet>(devices)}};
  for (const auto& [id, shared] : all) {
    applets.addLibraryApplet(id, shared);
    const std::shared_ptr<LibraryApplet> applet = shared;  // a binding no lambda may capture
    hardware.vblank.onVBlank(VBlank::Stage::Input,
                             [applet](uint64_t frame) { applet->vblank(frame); });
    // Reports the frame at which the quiet wait ends, so that the idle jump does not skip past it.
    hardware.vblank.neededFrames([applet] { return applet->quietEnd(); });
  }
}

}  // namespace

void registerServices(Kernel& kernel, const RunOptions& options, Hardware& hardware) {
  kernel.registerPort("srv:", std::make_shared<SrvService>(options.refuse));
  auto card = std::make_shared<SdCard>(options.sdmcDir, options.sdmcSize);
  // A refused file is only reported on stderr; the remaining files are still placed and the run
  // goes on.
  for (const RunOptions::CardFile& file : options.cardFiles) {
    if (const Refusal refused = card->place(file.path, file.bytes, file.sameStart))
      std::fprintf(stderr, "quill: %s was not put on the card: %s\n", file.path.c_str(),
                   refused.why.c_str());
  }
  kernel.registerService(std::make_shared<FsUserService>(card));
  auto gpu = std::make_shared<GspGpuService>(kernel, hardware);
  kernel.registerService(gpu);
  auto applets = std::make_shared<AppletManager>(kernel, options.model == Model::New);
  // The HOME menu stand-in lives as long as the applet manager that calls it.
  auto menu = std::make_shared<HomeMenu>(kernel, hardware.display, *gpu);
  // The menu was built from a reference to the GPU service, so both callbacks hold gpu as well as
  // menu.
  applets->onHomeMenuShown = [menu, gpu] { menu->show(); };
  applets->onHomeMenuLeft = [menu, gpu] { menu->leave(); };
  addLibraryApplets(kernel, options, hardware, *applets, *gpu);
  // The three names share one applet manager, and so its state.
  for (const char* name : {"APT:U", "APT:S", "APT:A"})
    kernel.registerService(std::make_shared<AptService>(name, applets));
  hardware.applets = applets.get();
  hardware.closeRequest.setDeliver([applets] { return applets->requestClose(); });

  // The system's state its services report.
  hardware.status.start(options.system);
  kernel.registerService(std::make_shared<PtmSysmService>(hardware.status));
  kernel.registerService(std::make_shared<PtmService>("ptm:u", hardware.status));
  kernel.registerService(std::make_shared<CfgService>("cfg:u", hardware.status));
  kernel.registerService(std::make_shared<McuHwcService>(hardware.status));
  kernel.registerService(std::make_shared<AcService>(hardware.status));

  // Both HID services share this one module.
  auto hid = std::make_shared<HidModule>(hardware.input);
  kernel.registerService(std::make_shared<HidService>("hid:USER", hid));
  kernel.registerService(std::make_shared<HidService>("hid:SPVR", hid));
  // Stays null on any model but the New one, and is passed on to the sampler that way.
  std::shared_ptr<IrRstService> extraPad;
  if (options.model == Model::New) {
    extraPad = std::make_shared<IrRstService>(hardware.input);
    kernel.registerService(extraPad);
  }
  // Moved because these local pointers are not used again; it comes last for that reason.
  attachInputSampler(kernel, hardware, std::move(hid), std::move(extraPad));
}

}  // namespace quill::sim
