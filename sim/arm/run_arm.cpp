#include "sim/arm/run_arm.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/host/symbolize.h"
#include "sim/kernel/address_map.h"
#include "sim/kernel/host_mapping.h"
#include "sim/loader/boot.h"

namespace quill::sim::arm {

namespace {

constexpr uint32_t kPageSize = addr::kPageSize;

uint32_t pageDown(uint32_t a) {
  return a & ~(kPageSize - 1);
}
uint32_t pageUp(uint32_t a) {
  return (a + kPageSize - 1) & ~(kPageSize - 1);
}

// The image's pages stay reserved from before the kernel maps them until after it has given
// them back, so no host allocation can land among them meanwhile.
class ImageReservation {
 public:
  explicit ImageReservation(const ElfImage& image) {
    for (const Segment& s : image.segments) {
      const uint32_t base = pageDown(s.address);
      const uint32_t size = pageUp(s.address + s.memorySize) - base;
      host::reserve(base, size);
      ranges_.emplace_back(base, size);
    }
  }
  ~ImageReservation() {
    for (const auto& [base, size] : ranges_) host::unreserve(base, size);
  }
  ImageReservation(const ImageReservation&) = delete;
  ImageReservation& operator=(const ImageReservation&) = delete;

 private:
  std::vector<std::pair<uint32_t, uint32_t>> ranges_;
};

const char* kindOf(uint32_t perm) {
  return (perm & kPermExecute) ? "image code"
         : (perm & kPermWrite) ? "image data"
                               : "image read-only data";
}

// Each segment becomes a memory object holding its bytes (the rest zero), mapped with the
// segment's permissions: read-only code and data are read-only to the process from the start.
// A new memory object reads as zeros, so only the pages holding the segment's bytes are
// written. The app's start-up clears its zero-initialised data whole, so a writable segment is
// made present in the recompiler's view in one call, not a page fault at a time.
void loadSegment(GuestMemory& memory, Machine& machine, const Segment& s, uint32_t entry,
                 const uint32_t* block) {
  const uint32_t base = pageDown(s.address);
  const uint32_t size = pageUp(s.address + s.memorySize) - base;
  const uint32_t filled = pageUp(s.address + static_cast<uint32_t>(s.bytes.size())) - base;
  std::vector<uint8_t> pages(filled);
  std::memcpy(pages.data() + (s.address - base), s.bytes.data(), s.bytes.size());
  if (s.address == entry) std::memcpy(pages.data(), block, 8 * sizeof(uint32_t));
  const int fd = host::createMemoryObject(kindOf(s.perm), size);
  const bool written = pwrite(fd, pages.data(), filled, 0) == static_cast<ssize_t>(filled);
  if (written) memory.mapShared(fd, 0, base, size, s.perm, kindOf(s.perm));
  close(fd);
  if (written && (s.perm & kPermWrite)) machine.prefault(base, size);
}

}  // namespace

RunResult runArmProcess(const ElfImage& image, const RunOptions& options, ArmRunStats* stats,
                        std::optional<uint16_t> debuggerPort) {
  std::unique_ptr<gdb::Connection> connection;
  if (debuggerPort) {
    std::string error;
    connection = gdb::Connection::listen(*debuggerPort, error);
    if (!connection)
      return {kUsage,
              "--gdb: cannot listen on 127.0.0.1:" + std::to_string(*debuggerPort) + ": " + error};
  }
  ImageReservation reservation(image);
  constexpr uint32_t kLoaderStackTop = addr::kLoaderPage + addr::kLoaderPageSize;
  auto owned = std::make_unique<Machine>(kLoaderStackTop, image.exitSequence, options.realtime);
  Machine& machine = *owned;
  const ExecutableSymbols symbols(image.path);
  KernelConfig config = kernelConfig(options);
  config.describeCode = [&symbols](uintptr_t address) { return symbols.describe(address); };
  Kernel kernel(config, std::move(owned));
  Hardware hardware(kernel);
  connectServices(kernel, options, hardware);

  uint32_t block[8];
  std::memcpy(block, image.segments.front().bytes.data(), sizeof block);
  if (!handOver(kernel, options, addr::kLoaderPageSize - kLoaderStackSize, block))
    return {kUsage, "the argument list does not fit the loader's page"};
  for (const Segment& s : image.segments)
    loadSegment(kernel.process().memory.guest(), machine, s, image.entry, block);

  kernel.createMainThread(image.entry, kLoaderReturn, kMainThreadPriority);
  std::optional<gdb::Session> debugger;
  if (connection) {
    std::fprintf(stderr,
                 "quill-run: waiting for the debugger on 127.0.0.1:%u: gdb-multiarch %s -ex "
                 "'target remote 127.0.0.1:%u'\n",
                 connection->port(), image.path.c_str(), connection->port());
    if (!connection->accept()) return {kUsage, "--gdb: no client connected"};
    debugger.emplace(std::move(connection), machine);
    machine.attach(*debugger);
  }
  hardware.start();
  kernel.start();
  machine.run();
  const RunEnd end = kernel.waitForEnd();
  kernel.shutdown();
  if (options.runEnded) options.runEnded(hardware);
  RunResult result{end.status, end.message};
  if (end.status == kEnded) {
    result.exitCode = machine.exitCode();
    reportLeaks(kernel, options, result);
  }
  if (debugger)
    debugger->exited(result.status == kEnded ? result.exitCode.value_or(0) : result.status);
  if (stats) *stats = machine.stats();
  return result;
}

}  // namespace quill::sim::arm
