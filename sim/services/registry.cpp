#include "sim/services/registry.h"

#include "sim/services/ac.h"
#include "sim/services/apt.h"
#include "sim/services/cfg.h"
#include "sim/services/fs_user.h"
#include "sim/services/gsp_gpu.h"
#include "sim/services/hid.h"
#include "sim/services/home_menu.h"
#include "sim/services/input_sampler.h"
#include "sim/services/ir_rst.h"
#include "sim/services/mcu_hwc.h"
#include "sim/services/ptm.h"
#include "sim/services/ptm_sysm.h"
#include "sim/services/sd_card.h"
#include "sim/services/srv.h"

namespace quill::sim {

void registerServices(Kernel& kernel, const RunOptions& options, Hardware& hardware) {
  kernel.registerPort("srv:", std::make_shared<SrvService>(options.refuse));
  kernel.registerService(
      std::make_shared<FsUserService>(std::make_shared<SdCard>(options.sdmcDir, options.sdmcSize)));
  auto gpu = std::make_shared<GspGpuService>(kernel, hardware);
  kernel.registerService(gpu);
  auto applets = std::make_shared<AppletManager>(kernel, options.model == Model::New);
  // The HOME menu stand-in lives as long as the applet manager that calls it.
  auto menu = std::make_shared<HomeMenu>(kernel, hardware.display, *gpu);
  applets->onHomeMenuShown = [menu, gpu] { menu->show(); };
  applets->onHomeMenuLeft = [menu, gpu] { menu->leave(); };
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

  auto hid = std::make_shared<HidModule>(hardware.input);
  kernel.registerService(std::make_shared<HidService>("hid:USER", hid));
  kernel.registerService(std::make_shared<HidService>("hid:SPVR", hid));
  std::shared_ptr<IrRstService> extraPad;
  if (options.model == Model::New) {
    extraPad = std::make_shared<IrRstService>(hardware.input);
    kernel.registerService(extraPad);
  }
  attachInputSampler(kernel, hardware, std::move(hid), std::move(extraPad));
}

}  // namespace quill::sim
