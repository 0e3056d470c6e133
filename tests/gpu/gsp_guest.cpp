/*
 * Starts a simulated app for the GPU tests and sets up a GPU service client inside it. runApp
 * keeps a pointer to the run's devices while the body executes, and hardware() and waitFrames
 * depend on it, so they work only inside that body. service() and session() go through the current
 * thread's kernel instead. Each connect() is paired with a disconnect().
 */
#include "tests/gpu/gsp_guest.h"

#include <3ds/allocator/mappable.h>
#include <3ds/services/gspgpu.h>
#include <3ds/srv.h>
#include <3ds/svc.h>
#include <gtest/gtest.h>

#include "sim/host/host_threads.h"
#include "sim/kernel/kernel.h"
#include "sim/kernel/session.h"
#include "tests/ipc/ipc_guest.h"

namespace gsptest {

namespace {
quill::sim::Hardware* gHardware = nullptr;
}  // namespace

void runApp(quill::sim::RunOptions options, const std::function<void()>& body) {
  // Replaces whatever attachHardware the caller put in its copy of the options.
  options.attachHardware = [](quill::sim::Hardware& hw) { gHardware = &hw; };
  ipctest::runApp(options, [&] {
    srvInit();
    body();
    srvExit();
  });
  gHardware = nullptr;
}

quill::sim::Hardware& hardware() {
  return *gHardware;
}

quill::sim::GspGpuService& service() {
  auto* kernel = quill::sim::HostThreadBackend::currentKernel();
  return static_cast<quill::sim::GspGpuService&>(*kernel->findService("gsp::Gpu"));
}

const quill::sim::KSession& session() {
  auto* kernel = quill::sim::HostThreadBackend::currentKernel();
  auto object = kernel->process().handles.get(gspGpuHandle);
  return *quill::sim::objectAs<quill::sim::KSession>(object);
}

Client connect() {
  Client c;
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void and this one returns
  // the client.
  EXPECT_EQ(gspInit(), 0);
  EXPECT_EQ(GSPGPU_AcquireRight(0), 0);
  EXPECT_EQ(svcCreateEvent(&c.event, RESET_ONESHOT), 0);
  EXPECT_EQ(GSPGPU_RegisterInterruptRelayQueue(c.event, 1, &c.block, &c.index), 0);
  c.shared = static_cast<vu8*>(mappableAlloc(0x1000));
  EXPECT_EQ(svcMapMemoryBlock(c.block, static_cast<u32>(reinterpret_cast<uintptr_t>(c.shared)),
                              MEMPERM_READWRITE, MEMPERM_DONTCARE),
            0);
  return c;
}

// Unmaps the block before its address range is given back, and unregisters the queue before
// closing its handles.
void disconnect(Client& c) {
  svcUnmapMemoryBlock(c.block, static_cast<u32>(reinterpret_cast<uintptr_t>(c.shared)));
  mappableFree(const_cast<u8*>(c.shared));
  GSPGPU_UnregisterInterruptRelayQueue();
  svcCloseHandle(c.block);
  svcCloseHandle(c.event);
  GSPGPU_ReleaseRight();
  gspExit();
}

void waitFrames(uint64_t frames) {
  const uint64_t until = hardware().vblank.frame() + frames;
  while (hardware().vblank.frame() < until) svcSleepThread(1000000);
}

uint32_t header(vu8* queue) {
  return __atomic_load_n(reinterpret_cast<volatile uint32_t*>(queue), __ATOMIC_SEQ_CST);
}

}  // namespace gsptest
