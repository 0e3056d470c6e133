#include "sim/services/service.h"

#include <cstdio>

#include "sim/kernel/kernel.h"
#include "sim/services/result_codes.h"

namespace quill::sim {

void Service::command(uint16_t id, const char* name, unsigned normal, unsigned translate,
                      Handler handler) {
  commands_[id] = Command{name, normal, translate, std::move(handler)};
}

size_t RequestLog::bytesOf(const RequestRecord& record) {
  size_t n = sizeof record + (record.words.size() + record.normal.size()) * sizeof(uint32_t) +
             record.handles.size() * sizeof(std::weak_ptr<KObject>) +
             record.buffers.size() * sizeof(LentBuffer);
  for (const auto& [id, bytes] : record.staticBuffers) n += sizeof id + bytes.size();
  return n;
}

void RequestLog::add(const IpcRequest& request) {
  RequestRecord record{.header = request.header,
                       .command = request.command,
                       .words = request.words,
                       .normal = request.normal,
                       .handles = {request.handles.begin(), request.handles.end()},
                       .hasProcessId = request.hasProcessId,
                       .processId = request.processId,
                       .staticBuffers = request.staticBuffers,
                       .buffers = request.buffers};
  const size_t size = bytesOf(record);
  while (!records_.empty() && bytes_ + size > kByteLimit) {
    bytes_ -= bytesOf(records_.front());
    records_.pop_front();
  }
  bytes_ += size;
  records_.push_back(std::move(record));
}

void RequestLog::clear() {
  records_.clear();
  bytes_ = 0;
}

IpcReply Service::handle(ServiceContext& ctx, const IpcRequest& request) {
  received.add(request);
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
