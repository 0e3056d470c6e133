#include "sim/services/registry.h"

#include "sim/services/fs_user.h"
#include "sim/services/gsp_gpu.h"
#include "sim/services/hid.h"
#include "sim/services/input_sampler.h"
#include "sim/services/ir_rst.h"
#include "sim/services/ptm_sysm.h"
#include "sim/services/srv.h"

namespace quill::sim {

void registerServices(Kernel& kernel, const RunOptions& options, Hardware& hardware) {
  kernel.registerPort("srv:", std::make_shared<SrvService>(options.refuse));
  kernel.registerService(std::make_shared<FsUserService>());
  kernel.registerService(std::make_shared<GspGpuService>(kernel, hardware));
  kernel.registerService(std::make_shared<PtmSysmService>());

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
