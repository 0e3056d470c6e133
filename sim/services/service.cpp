#include "sim/services/service.h"

#include <cstdio>

#include "sim/kernel/kernel.h"
#include "sim/services/result_codes.h"

namespace quill::sim {

void Service::command(uint16_t id, const char* name, unsigned normal, unsigned translate,
                      Handler handler) {
  commands_[id] = Command{name, normal, translate, std::move(handler)};
}

IpcReply Service::handle(ServiceContext& ctx, const IpcRequest& request) {
  // Keep the recent past only, so a long run does not grow without bound.
  if (received.size() >= kRecordLimit)
    received.erase(received.begin(), received.begin() + kRecordLimit / 2);
  received.push_back(request);
  auto it = commands_.find(request.command);
  char text[96];
  if (it == commands_.end()) {
    std::snprintf(text, sizeof text, "th=%u %s note unknown command 0x%04x", ctx.threadId,
                  name_.c_str(), request.command);
    ctx.kernel.traceLocked(text);
    return IpcReply::error(rc::kUnknownCommand);
  }
  const Command& cmd = it->second;
  const unsigned normal = (request.header >> 6) & 0x3F, translate = request.header & 0x3F;
  if (normal != cmd.normal || translate != cmd.translate) {
    std::snprintf(text, sizeof text, "th=%u %s note %s sent with %u normal and %u translate words",
                  ctx.threadId, name_.c_str(), cmd.name, normal, translate);
    ctx.kernel.traceLocked(text);
    return IpcReply::error(rc::kInvalidCommandShape);
  }
  return cmd.handler(ctx, request);
}

}  // namespace quill::sim
