// The one buffer a request lent its service, as the host sees it.
#pragma once

#include <cstdint>

#include "sim/kernel/kernel.h"
#include "sim/services/service.h"

namespace quill::sim {

// The request's only lent buffer when it holds `size` bytes the service may access as
// `rights` (2 read, 4 write); null otherwise (no buffer, two, too small, or not the process's
// memory with that permission).
inline uint8_t* lentBytes(ServiceContext& ctx, const IpcRequest& req, uint32_t size,
                          uint32_t rights) {
  if (req.buffers.size() != 1) return nullptr;
  const LentBuffer& buffer = req.buffers[0];
  if ((buffer.rights & rights) == 0 || buffer.size < size) return nullptr;
  const uint32_t perm = rights == 4 ? kPermWrite : kPermRead;
  return static_cast<uint8_t*>(
      ctx.kernel.process().memory.guest().hostBytes(buffer.addr, size, perm));
}

}  // namespace quill::sim
