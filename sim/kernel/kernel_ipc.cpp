// Principle of operation: IPC translation
//
// A request is the calling thread's command buffer (64 words at +0x80 of its local storage
// page). Word 0 is the header:
//
//   bits 16-31 command id   bits 6-11 normal words   bits 0-5 translate words
//
// The normal words go to the service as they are. The translate words are descriptors, each
// followed by its payload, told apart by their low bits:
//
//   descriptor                       payload              the kernel
//   ..000000 | (n-1) << 26           n handles            copies the objects to the service
//   ..010000 | (n-1) << 26           n handles            moves them (closed on the client side)
//   0x00000020 (no other bit)        1 word               fills in the calling process's id
//   size << 14 | id << 10 | 0b0010   buffer address       copies size bytes into receive buffer id
//   size << 4 | rights << 1 | 0b1000 buffer address       lends the buffer (rights: 2 read, 4
//   write)
//
// Everything is checked before the service sees anything: the counts must fit the buffer,
// the descriptors must be of these kinds, handles must be valid, and every buffer must lie
// in the process's memory with the access its rights need. The reply is encoded the same way
// into the same buffer: the service's result in word 1, its outputs after it, handles
// installed in the client's table, and reply static buffers copied into the receive buffers
// the client described at +0x180 (descriptor, address) pairs by buffer id. The whole reply is
// checked before any of it reaches the client, so a refused one hands out nothing.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "sim/kernel/kernel_call.h"
#include "sim/kernel/trace_text.h"

namespace quill::sim {

namespace {

constexpr uint32_t kCommandWords = 64;
constexpr uint32_t kStaticBufferSizeLimit = 0x4000;  // what a service's receive buffer holds
constexpr uint32_t kReceiveSlots = 16;  // (descriptor, address) pairs from +0x180 to the page end

uint32_t staticBufferDescriptor(uint32_t size, uint32_t id) {
  return (size << 14) | (id << 10) | 0x2;
}
uint32_t handleDescriptor(bool move, size_t count) {
  return (move ? 0x10u : 0u) | (static_cast<uint32_t>(count - 1) << 26);
}

}  // namespace

rc::Result Kernel::decodeRequest(Call& c, const uint32_t* cmd, IpcRequest& request,
                                 std::vector<uint32_t>& movedHandles) {
  auto refuse = [&c](rc::Result result, std::string why) {
    c.why = std::move(why);
    return result;
  };
  const uint32_t header = cmd[0];
  const uint32_t normal = (header >> 6) & 0x3F;
  const uint32_t translate = header & 0x3F;
  request.header = header;
  request.command = static_cast<uint16_t>(header >> 16);
  if (1 + normal + translate > kCommandWords) {
    return refuse(rc::kOutOfRange,
                  formatted("%u normal and %u translate words run past the 64-word command buffer",
                            normal, translate));
  }
  request.words.assign(cmd, cmd + 1 + normal + translate);
  request.normal.assign(cmd + 1, cmd + 1 + normal);

  const GuestMemory& memory = process_->memory.guest();
  uint32_t i = 1 + normal;
  const uint32_t end = i + translate;
  while (i < end) {
    const uint32_t desc = cmd[i++];
    if ((desc & 0xF) == 0x0) {
      const uint32_t kind = desc & 0x3FFFFF0;
      if (kind == 0x20) {
        // The process id takes exactly one word: a count or a move bit beside it means nothing.
        if (desc != 0x20)
          return refuse(rc::kInvalidCombination,
                        formatted("a process id descriptor 0x%08x with stray bits", desc));
        if (i >= end) return refuse(rc::kOutOfRange, "a process id descriptor without its word");
        request.hasProcessId = true;
        request.processId = process_->id;
        ++i;
        continue;
      }
      if (kind != 0x00 && kind != 0x10) {
        return refuse(rc::kInvalidCombination,
                      formatted("handle descriptor 0x%08x has bits of no known meaning", desc));
      }
      const uint32_t count = (desc >> 26) + 1;
      if (count > end - i) {
        return refuse(rc::kOutOfRange,
                      formatted("handle descriptor 0x%08x names %u handles but %u words follow",
                                desc, count, end - i));
      }
      for (uint32_t k = 0; k < count; ++k, ++i) {
        // Handle 0 is "no handle": it travels as 0, as on the console.
        if (cmd[i] == 0) {
          request.handles.push_back(nullptr);
          continue;
        }
        auto obj = lookup(c.self, cmd[i]);
        if (!obj) return refuse(rc::kInvalidHandle, formatted("handle 0x%08x is not open", cmd[i]));
        request.handles.push_back(std::move(obj));
        if (kind == 0x10) movedHandles.push_back(cmd[i]);
      }
    } else if ((desc & 0xF) == 0x2) {
      if (i >= end)
        return refuse(rc::kOutOfRange, "a static buffer descriptor without its address");
      const uint32_t size = desc >> 14, id = (desc >> 10) & 0xF, addr = cmd[i++];
      if (size > kStaticBufferSizeLimit) {
        return refuse(
            rc::kOutOfRange,
            formatted("static buffer %u of 0x%x bytes is over the 0x%x a service receives", id,
                      size, kStaticBufferSizeLimit));
      }
      std::vector<uint8_t> bytes(size);
      // An empty buffer reads nothing, so its address (often null) is never looked at.
      if (size > 0 && !memory.read({addr}, bytes.data(), size)) {
        badAddress(c, addr, size, "static buffer");
        return refuse(
            rc::kInvalidPointer,
            formatted("static buffer 0x%08x+0x%x is outside the process's memory", addr, size));
      }
      request.staticBuffers[id] = std::move(bytes);
    } else if ((desc & 0x9) == 0x8 && (desc & 0x6) != 0) {
      if (i >= end) return refuse(rc::kOutOfRange, "a buffer descriptor without its address");
      const uint32_t rights = desc & 0x6, size = desc >> 4, addr = cmd[i++];
      const uint32_t need =
          ((rights & 2) ? uint32_t{kPermRead} : 0u) | ((rights & 4) ? uint32_t{kPermWrite} : 0u);
      if (!memory.accessible({addr}, size, need)) {
        badAddress(c, addr, size, "buffer", need);
        return refuse(rc::kInvalidPointer,
                      formatted("buffer 0x%08x+0x%x is not process memory the process may %s", addr,
                                size, (rights & 4) ? "write" : "read"));
      }
      request.buffers.push_back({{addr}, size, rights});
    } else {
      return refuse(rc::kInvalidCombination,
                    formatted("translate word 0x%08x is no descriptor of a known kind", desc));
    }
  }
  return rc::kSuccess;
}

rc::Result Kernel::encodeReply(Call& c, uint16_t command, const IpcReply& reply, uint32_t* cmd) {
  auto refuse = [&c](rc::Result result, std::string why) {
    c.why = std::move(why);
    return result;
  };
  // First everything that can fail, so a refused reply leaves the client as it was: no handle
  // in its table, no byte in its receive buffers, its command buffer untouched.
  size_t handleCount = 0, translateWords = 0;
  for (const auto* objs : {&reply.copyHandles, &reply.moveHandles}) {
    if (objs->empty()) continue;
    handleCount += static_cast<size_t>(
        std::count_if(objs->begin(), objs->end(), [](const auto& obj) { return obj != nullptr; }));
    translateWords += 1 + objs->size();
  }
  const auto* receive = reinterpret_cast<const uint32_t*>(uintptr_t{c.self.tls} + 0x180);
  const GuestMemory& memory = process_->memory.guest();
  for (const auto& [id, bytes] : reply.staticBuffers) {
    if (id >= kReceiveSlots)
      return refuse(rc::kOutOfRange, formatted("reply static buffer %u has no receive slot", id));
    const uint32_t desc = receive[size_t{2} * id], addr = receive[size_t{2} * id + 1];
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    if ((desc & 0xF) != 0x2 || (desc >> 14) < size) {
      return refuse(rc::kOutOfRange,
                    formatted("receive buffer %u (descriptor 0x%08x at +0x180) holds no 0x%x bytes",
                              id, desc, size));
    }
    if (!memory.accessible({addr}, size, kPermWrite)) {
      badAddress(c, addr, size, "receive buffer", kPermWrite);
      return refuse(
          rc::kInvalidPointer,
          formatted("receive buffer 0x%08x+0x%x is not writable process memory", addr, size));
    }
    translateWords += 2;
  }
  const size_t normal = 1 + reply.normal.size();
  if (1 + normal + translateWords > kCommandWords)
    return refuse(rc::kOutOfRange, "the reply does not fit the 64-word command buffer");
  if (handleCount > process_->handles.available())
    return refuse(rc::kOutOfHandles, "the process's handle table is full");

  // Then the reply itself, which can no longer fail.
  std::vector<uint32_t> translate;
  for (bool move : {false, true}) {
    const auto& objs = move ? reply.moveHandles : reply.copyHandles;
    if (objs.empty()) continue;
    translate.push_back(handleDescriptor(move, objs.size()));
    for (const auto& obj : objs) translate.push_back(obj ? process_->handles.add(obj) : 0);
  }
  for (const auto& [id, bytes] : reply.staticBuffers) {
    const uint32_t addr = receive[size_t{2} * id + 1];
    const auto size = static_cast<uint32_t>(bytes.size());
    memory.write({addr}, bytes.data(), size);
    translate.push_back(staticBufferDescriptor(size, id));
    translate.push_back(addr);
  }
  cmd[0] = (uint32_t{command} << 16) | static_cast<uint32_t>(normal << 6) |
           static_cast<uint32_t>(translate.size());
  cmd[1] = static_cast<uint32_t>(reply.result);
  std::copy(reply.normal.begin(), reply.normal.end(), cmd + 2);
  std::copy(translate.begin(), translate.end(), cmd + 1 + normal);
  return rc::kSuccess;
}

void Kernel::traceWords(const KThread& self, const std::string& service, const char* direction,
                        const uint32_t* words, size_t count) {
  if (!config_.trace) return;
  std::string line = "th=" + std::to_string(self.id) + " " + service + " " + direction;
  char buf[16];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, " %08" PRIx32, words[i]);
    line += buf;
  }
  traceLine(line);
}

}  // namespace quill::sim
