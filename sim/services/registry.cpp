#include "sim/services/registry.h"

#include "sim/services/fs_user.h"
#include "sim/services/gsp_gpu.h"
#include "sim/services/srv.h"

namespace quill::sim {

void registerServices(Kernel& kernel, const RunOptions& options, Hardware& hardware) {
  kernel.registerPort("srv:", std::make_shared<SrvService>(options.refuse));
  kernel.registerService(std::make_shared<FsUserService>());
  kernel.registerService(std::make_shared<GspGpuService>(kernel, hardware));
}

}  // namespace quill::sim
