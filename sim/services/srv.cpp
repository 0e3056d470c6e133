#include "sim/services/srv.h"

#include <algorithm>
#include <cstring>

#include "sim/kernel/kernel.h"
#include "sim/kernel/session.h"
#include "sim/services/result_codes.h"

namespace quill::sim {

namespace {
constexpr size_t kNameBytes = 8;
}  // namespace

SrvService::SrvService(std::vector<std::string> refused)
    : Service("srv:"), refused_(std::move(refused)) {
  command(0x0001, "RegisterClient", 0, 2, &SrvService::registerClient);
  command(0x0005, "GetServiceHandle", 4, 0, &SrvService::getServiceHandle);
}

IpcReply SrvService::registerClient(ServiceContext& ctx, const IpcRequest& req) {
  if (!req.hasProcessId) return IpcReply::error(rc::kInvalidCommandShape);
  registered_.insert(&ctx.session);
  return {};
}

IpcReply SrvService::getServiceHandle(ServiceContext& ctx, const IpcRequest& req) {
  if (!registered_.contains(&ctx.session)) return IpcReply::error(rc::kNotRegistered);
  const uint32_t length = req.normal[2];
  if (length > kNameBytes) return IpcReply::error(rc::kInvalidNameSize);
  char bytes[kNameBytes];
  std::memcpy(bytes, req.normal.data(), kNameBytes);
  const std::string name(bytes, std::min<size_t>(length, strnlen(bytes, kNameBytes)));
  auto service = ctx.kernel.serviceNamed(name);
  const bool refused = std::find(refused_.begin(), refused_.end(), name) != refused_.end();
  if (!service || refused || name.size() != length) {
    ctx.kernel.traceLocked("th=" + std::to_string(ctx.threadId) + " srv: note no service \"" +
                           name + "\"" + (refused ? " (refused)" : ""));
    return IpcReply::error(rc::kServiceNotFound);
  }
  IpcReply reply;
  reply.moveHandles.push_back(std::make_shared<KSession>(std::move(service)));
  return reply;
}

}  // namespace quill::sim
