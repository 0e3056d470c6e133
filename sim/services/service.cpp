#include "sim/services/service.h"

#include <cstdio>

#include "sim/services/result_codes.h"

namespace quill::sim {

void Service::command(uint16_t id, const char* name, unsigned normal, unsigned translate,
                      Handler handler) {
  commands_[id] = Command{name, normal, translate, std::move(handler)};
}

const char* Service::commandName(uint16_t id) const {
  auto it = commands_.find(id);
  return it == commands_.end() ? nullptr : it->second.name;
}

IpcReply Service::handle(ServiceContext& ctx, const IpcRequest& request) {
  // Keep the recent past only, so a long run does not grow without bound.
  if (received.size() >= kRecordLimit)
    received.erase(received.begin(), received.begin() + kRecordLimit / 2);
  received.push_back(request);
  auto it = commands_.find(request.command);
  if (it == commands_.end()) return IpcReply::error(rc::kUnknownCommand, "no such command");
  const Command& cmd = it->second;
  const unsigned normal = (request.header >> 6) & 0x3F, translate = request.header & 0x3F;
  if (normal != cmd.normal || translate != cmd.translate) {
    char why[96];
    std::snprintf(why, sizeof why,
                  "sent with %u normal and %u translate words, where it takes %u and %u", normal,
                  translate, cmd.normal, cmd.translate);
    return IpcReply::error(rc::kInvalidCommandShape, why);
  }
  return cmd.handler(ctx, request);
}

}  // namespace quill::sim
