/*
 * Answers the "srv:" commands: a session registers, then asks for services by name and gets a new
 * session to each. Registration belongs to the session, not the process id, and lasts until
 * sessionClosed erases it, so a later session at the same address starts unregistered.
 */
#include "sim/services/srv.h"

#include <algorithm>
#include <cstring>

#include "sim/kernel/kernel.h"
#include "sim/kernel/session.h"
#include "sim/kernel/trace_text.h"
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
  if (!req.hasProcessId)
    return IpcReply::error(rc::kInvalidCommandShape, "the translate words carry no process id");
  registered_.insert(&ctx.session);
  return {};
}

IpcReply SrvService::getServiceHandle(ServiceContext& ctx, const IpcRequest& req) {
  if (!registered_.contains(&ctx.session))
    return IpcReply::error(rc::kNotRegistered, "this session has not sent RegisterClient");
  const uint32_t length = req.normal[2];
  // Checked first, so that the length an error reports below is at most 8.
  if (length > kNameBytes)
    return IpcReply::error(rc::kInvalidNameSize,
                           "a name length of " + std::to_string(length) + " is over 8");
  char bytes[kNameBytes];
  std::memcpy(bytes, req.normal.data(), kNameBytes);
  // A name of 8 characters has no terminator, hence the bounded strnlen. A length of 5 over "fs"
  // and zeros gives a 2-character name, which the size check below turns down.
  const std::string name(bytes, std::min<size_t>(length, strnlen(bytes, kNameBytes)));
  auto service = ctx.kernel.serviceNamed(name);
  const bool refused = std::find(refused_.begin(), refused_.end(), name) != refused_.end();
  if (name.size() != length) {
    return IpcReply::error(
        rc::kServiceNotFound,
        "the name " + quoted(name) + " ends before its length of " + std::to_string(length));
  }
  // Tested before the lookup's result, so a refused name fails alike whether or not the service
  // exists.
  if (refused)
    return IpcReply::error(rc::kServiceNotFound, quoted(name) + " is refused (--refuse)");
  if (!service) return IpcReply::error(rc::kServiceNotFound, "no service " + quoted(name));
  IpcReply reply;
  reply.moveHandles.push_back(std::make_shared<KSession>(std::move(service)));
  return reply;
}

}  // namespace quill::sim
