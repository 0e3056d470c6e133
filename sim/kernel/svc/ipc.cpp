// svcConnectToPort and svcSendSyncRequest.
#include <cstring>

#include "sim/kernel/kernel_call.h"
#include "sim/kernel/session.h"

namespace quill::sim {

namespace {
constexpr size_t kPortNameMax = 12;  // including the terminating zero
constexpr rc::Result kPortNotFound = static_cast<rc::Result>(0xD88007FA);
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
  if (port == ports_.end()) return fail(c, kPortNotFound);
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
    traceLine("th=" + std::to_string(c.self.id) + " note malformed request refused by the kernel");
    return fail(c, decoded);
  }
  for (uint32_t h : moved) process_->handles.close(h);

  ServiceContext ctx{*this, *session, c.self.id};
  const IpcReply reply = service.handle(ctx, request);
  const rc::Result encoded = encodeReply(c, request.command, reply, cmd);
  if (encoded != rc::kSuccess) return fail(c, encoded);
  traceWords(c.self, service.name(), "<", cmd, 1 + ((cmd[0] >> 6) & 0x3F) + (cmd[0] & 0x3F));
  return fail(c, rc::kSuccess);
}

}  // namespace quill::sim
