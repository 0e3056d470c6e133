#include "sim/services/registry.h"

#include "sim/services/fs_user.h"
#include "sim/services/hid.h"
#include "sim/services/ir_rst.h"
#include "sim/services/ptm_sysm.h"
#include "sim/services/srv.h"

namespace quill::sim {

void registerServices(Kernel& kernel, const RunOptions& options) {
  kernel.registerPort("srv:", std::make_shared<SrvService>(options.refuse));
  kernel.registerService(std::make_shared<FsUserService>());
  kernel.registerService(std::make_shared<PtmSysmService>());

  auto input = std::make_shared<InputDevice>();
  auto hid = std::make_shared<HidModule>(input);
  kernel.registerService(std::make_shared<HidService>("hid:USER", hid));
  kernel.registerService(std::make_shared<HidService>("hid:SPVR", hid));
  if (options.model == Model::New) kernel.registerService(std::make_shared<IrRstService>(input));
}

}  // namespace quill::sim
