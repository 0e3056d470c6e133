/*
 * Provides a test service whose commands exercise the ways a request can carry data: plain words,
 * handles, static buffers, shared memory and lent buffers. withServices returns run options whose
 * setUp registers the simulated services and then this one, both as a service and as a port. Each
 * setUp replaces gEcho, through which tests reach the instance of the current run.
 */
#include "tests/kernel/echo_service.h"

#include <vector>

#include "sim/kernel/kernel.h"
#include "sim/services/registry.h"
#include "sim/services/result_codes.h"

namespace quill::test {

using sim::IpcReply;
using sim::IpcRequest;

std::shared_ptr<EchoService> gEcho;

EchoService::EchoService() : Service("test:echo") {
  command(0x1, "Echo", 3, 0, [](auto&, const IpcRequest& r) {
    IpcReply reply;
    reply.normal = r.normal;
    return reply;
  });
  command(0x2, "Mirror", 0, 4, [](auto&, const IpcRequest& r) {
    IpcReply reply;
    reply.copyHandles = r.handles;
    // The buffer arrives under index 1 and goes back under index 0; without one, the reply carries
    // only the handles.
    if (auto b = r.staticBuffers.find(1); b != r.staticBuffers.end())
      reply.staticBuffers[0] = b->second;
    return reply;
  });
  command(0x3, "GetBlock", 1, 0, [this](auto&, const IpcRequest& r) {
    IpcReply reply;
    // The first word picks the last argument: 3 for any nonzero value, otherwise 1. The service
    // keeps the block as well as sending it.
    block = std::make_shared<sim::KSharedMemory>("echo", 0x1000, r.normal[0] ? 3u : 1u);
    block->data()[0] = 0x5A;
    reply.copyHandles.push_back(block);
    return reply;
  });
  // A service writes the client's memory through the kernel's checked helpers, as the kernel
  // itself does.
  command(0x4, "Fill", 0, 2, [](sim::ServiceContext& ctx, const IpcRequest& r) {
    if (r.buffers.size() != 1) return IpcReply::error(sim::rc::kInvalidCommandShape);
    const sim::LentBuffer& lent = r.buffers[0];
    const std::vector<uint8_t> bytes(lent.size, 0xAB);
    ctx.kernel.process().memory.guest().write(lent.addr, bytes.data(), bytes.size());
    return IpcReply{};
  });
  command(0x5, "Take", 0, 2, [](auto&, const IpcRequest&) { return IpcReply{}; });
}

KernelRunOptions withServices(FILE* trace) {
  KernelRunOptions o;
  o.trace = trace;
  o.setUp = [](sim::Kernel& k) {
    sim::RunOptions run;
    run.refuse = {"fs:USER"};
    // The devices stay still (no vertical blank) for the length of the run.
    static std::unique_ptr<sim::Hardware> hardware;
    // Static, so the devices outlive this function for the services that are given a reference to
    // them; the next run replaces them.
    hardware = std::make_unique<sim::Hardware>(k);
    sim::registerServices(k, run, *hardware);
    gEcho = std::make_shared<EchoService>();
    k.registerService(gEcho);
    k.registerPort("test:echo", gEcho);
  };
  return o;
}

void setWords(std::initializer_list<uint32_t> words) {
  uint32_t* cmd = commandBuffer();
  for (uint32_t w : words) *cmd++ = w;
}

}  // namespace quill::test
