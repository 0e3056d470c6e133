/*
 * Registers a service's commands, checks each request against them and logs what was received.
 * handle records the request, looks its command up, compares the parameter counts in the header
 * with the registered ones, and only then calls the handler.
 */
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

// Must give the same number when a record is added and when it is evicted, or bytes_ would drift.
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
  // Evicts the oldest records until the new one fits. One larger than the whole limit empties the
  // log and is still kept, so bytes_ can exceed kByteLimit.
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
  // Comes before the checks, so refused requests are logged too.
  received.add(request);
  auto it = commands_.find(request.command);
  if (it == commands_.end()) return IpcReply::error(rc::kUnknownCommand, "no such command");
  const Command& cmd = it->second;
  // Bits 6 to 11 hold the normal count and bits 0 to 5 the translate count: a header ending in
  // 0x0042 means 1 normal and 2 translate words.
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
