// svcConnectToPort and svcSendSyncRequest.
//
// Beside the request and reply lines, each request leaves one note in the trace: the command
// by the name its service registered it with, what it was about when the service says (a
// file's path), the result the client gets (decoded), and why it was refused when it was:
//
//   T=.. th=1 srv: > 00050100 ...
//   T=.. th=1 srv: < 00050042 d88007fa ...
//   T=.. th=1 srv: note GetServiceHandle -> NotFound: "fs:USER" is refused (--refuse)
//   T=.. th=1 fs:USER note OpenFile "/config.ini" -> FsNotFound: "/config.ini" does not exist
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "sim/kernel/kernel_call.h"
#include "sim/kernel/session.h"

namespace quill::sim {

namespace {

constexpr size_t kPortNameMax = 12;  // including the terminating zero

// "T=.. th=<id> <service> note <Command> -> <Result>[: <why>]"
std::string outcomeNote(const KThread& self, const Service& service, uint16_t command,
                        rc::Result result, const std::string& why,
                        const std::string& subject = {}) {
  char text[48];
  std::string line = "th=" + std::to_string(self.id) + " " + service.name() + " note ";
  if (const char* name = service.commandName(command)) {
    line += name;
  } else {
    std::snprintf(text, sizeof text, "command 0x%04x", command);
    line += text;
  }
  if (!subject.empty()) line += " " + subject;
  line += " -> ";
  if (const char* name = rc::resultName(result)) {
    line += name;
  } else {
    std::snprintf(text, sizeof text, "0x%08" PRIx32, static_cast<uint32_t>(result));
    line += text;
  }
  return why.empty() ? line : line + ": " + why;
}

}  // namespace

SvcOutcome Kernel::svcConnectToPort(Call& c) {
  const uintptr_t nameAddr = c.regs.r[1];
  char name[kPortNameMax] = {};
  size_t len = 0;
  for (; len < kPortNameMax; ++len) {
    const auto ch = process_->memory.guest().load<char>({nameAddr + len});
    if (!ch) return badAddress(c, nameAddr, len + 1, "port name");
    if (*ch == '\0') break;
    name[len] = *ch;
  }
  if (len == kPortNameMax) return fail(c, rc::kOutOfRange);
  auto port = ports_.find(std::string(name, len));
  if (port == ports_.end()) return fail(c, rc::kNotFound);
  addHandle(c, std::make_shared<KSession>(port->second), 1);
  return SvcOutcome::Continue;
}

SvcOutcome Kernel::svcSendSyncRequest(Call& c) {
  auto session = lookupAs<KSession>(c.self, c.regs.word(0));
  if (!session) return fail(c, rc::kInvalidHandle);
  auto* cmd = reinterpret_cast<uint32_t*>(uintptr_t{c.self.tls} + 0x80);
  Service& service = session->service();

  IpcRequest request;
  std::vector<uint32_t> moved;
  const rc::Result decoded = decodeRequest(c, cmd, request, moved);
  traceWords(c.self, service.name(), ">", cmd, request.words.empty() ? 1 : request.words.size());
  if (decoded != rc::kSuccess) {
    if (config_.trace)
      traceLine(outcomeNote(c.self, service, request.command, decoded,
                            "the kernel refused the request: " + c.why));
    return fail(c, decoded);
  }
  for (uint32_t h : moved) process_->handles.close(h);

  ServiceContext ctx{*this, *session, c.self.id};
  const IpcReply reply = service.handle(ctx, request);
  const rc::Result encoded = encodeReply(c, request.command, reply, cmd);
  if (encoded != rc::kSuccess) {
    if (config_.trace)
      traceLine(outcomeNote(c.self, service, request.command, encoded,
                            "the kernel could not deliver the reply: " + c.why, reply.subject));
    return fail(c, encoded);
  }
  traceWords(c.self, service.name(), "<", cmd, 1 + ((cmd[0] >> 6) & 0x3F) + (cmd[0] & 0x3F));
  if (config_.trace)
    traceLine(
        outcomeNote(c.self, service, request.command, reply.result, reply.why, reply.subject));
  return fail(c, rc::kSuccess);
}

}  // namespace quill::sim
