/*
 * Samples the extra pad's buttons into a ring in its own shared memory and serves the commands
 * around it. sample() leaves signalling event() to its caller, and it runs whether or not
 * Initialize was called, which only records its arguments.
 */
#include "sim/services/ir_rst.h"

#include "sim/services/result_codes.h"

namespace quill::sim {

namespace {
constexpr uint32_t kSection = 0x00, kRing = 0x18, kEntry = 16;
}  // namespace

IrRstService::IrRstService(const InputDevice& input)
    : Service("ir:rst"),
      input_(input),
      memory_(std::make_shared<KSharedMemory>("ir:rst", kMemorySize, kPermRead)),
      event_(std::make_shared<KEvent>(ResetType::OneShot)),
      ring_(memory_->data(), kSection, kRing, kEntry) {
  command(0x0001, "GetHandles", 0, 0, &IrRstService::getHandles);
  command(0x0002, "Initialize", 2, 0, &IrRstService::initialize);
  command(0x0003, "Shutdown", 0, 0, &IrRstService::shutdown);
}

void IrRstService::sample(uint64_t tick) {
  const uint32_t held = input_.held() & kExtraPadKeys;
  // Edges come from comparing with the previous sample, so lastHeld_ is updated only after the
  // write.
  ring_.write(tick, {held, held & ~lastHeld_, lastHeld_ & ~held});
  lastHeld_ = held;
}

IpcReply IrRstService::getHandles(ServiceContext&, const IpcRequest&) {
  IpcReply reply;
  reply.copyHandles = {memory_, event_};
  return reply;
}

IpcReply IrRstService::initialize(ServiceContext&, const IpcRequest& req) {
  // Checked before anything is stored, so a refused call leaves the earlier setting in effect:
  // 0xFF passes, 0x100 does not.
  if (req.normal[1] > 0xFF)
    return IpcReply::error(rc::kOutOfRange,
                           "the second word is a byte, not " + std::to_string(req.normal[1]));
  initialized_ = Setting{req.normal[0], req.normal[1]};
  return {};
}

IpcReply IrRstService::shutdown(ServiceContext&, const IpcRequest&) {
  initialized_.reset();
  return {};
}

}  // namespace quill::sim
