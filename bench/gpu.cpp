// The display side of a frame in the simulator: one vertical blank (the GPU service reads the
// framebuffer-info blocks, the display latches both screens, VBlank0 and VBlank1 are pushed
// into a client's relay queue and its event signalled), and rendering both screens to RGB
// against a plain copy of the same bytes.
//
// The kernel is built but not started: these cases measure the devices' own work. Waking the
// event thread the signal would wake is a scheduler handoff, measured apart.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "sim/host/host_threads.h"
#include "sim/hw/hardware.h"
#include "sim/kernel/address_map.h"
#include "sim/kernel/event.h"
#include "sim/kernel/kernel.h"
#include "sim/kernel/session.h"
#include "sim/services/gsp_gpu.h"

namespace {

using namespace quill::sim;

constexpr uint32_t kTopBytes = 400 * 240 * 3, kBottomBytes = 320 * 240 * 3;

// One kernel for the program, with both screens showing BGR8 framebuffers in VRAM and one
// client registered with the GPU service.
struct Console {
  Console() {
    KernelConfig config;
    config.regions = {0x04000000, 0x02C00000, 0x01400000};
    kernel = std::make_unique<Kernel>(config, std::make_unique<HostThreadBackend>());
    hardware = std::make_unique<Hardware>(*kernel);
    gsp = std::make_shared<GspGpuService>(*kernel, *hardware);
    session = std::make_shared<KSession>(gsp);
    auto* vram = reinterpret_cast<uint8_t*>(uintptr_t{addr::kVramBase});
    for (uint32_t i = 0; i < kTopBytes + kBottomBytes; i++) vram[i] = static_cast<uint8_t>(i * 7);

    send({0x00130042, 1, 0, 0}, {std::make_shared<KEvent>(ResetType::OneShot)});
    send({0x00050200, 0, 0, addr::kVramBase, 0, 720, 0x141, 0, 0});
    send({0x00050200, 1, 0, addr::kVramBase + kTopBytes, 0, 720, 0x1, 0, 0});
    hardware->vblank.step();
  }

  void send(std::vector<uint32_t> words, std::vector<std::shared_ptr<KObject>> handles = {}) {
    IpcRequest request;
    request.header = words[0];
    request.command = static_cast<uint16_t>(words[0] >> 16);
    request.normal.assign(words.begin() + 1, words.begin() + 1 + ((words[0] >> 6) & 0x3F));
    request.words = std::move(words);
    request.handles = std::move(handles);
    ServiceContext ctx{*kernel, *session, 1};
    gsp->handle(ctx, request);
  }

  std::unique_ptr<Kernel> kernel;
  std::unique_ptr<Hardware> hardware;
  std::shared_ptr<GspGpuService> gsp;
  std::shared_ptr<KSession> session;
};

Console& console() {
  static Console c;
  return c;
}

void BM_VerticalBlank(benchmark::State& state) {
  Console& c = console();
  uint8_t* queue = c.gsp->block()->data();
  for (auto _ : state) {
    c.hardware->vblank.step();
    // The client drains its ring, as its event thread would.
    std::memset(queue, 0, 4);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (kTopBytes + kBottomBytes));
}

void BM_RenderBothScreens(benchmark::State& state) {
  Console& c = console();
  std::vector<uint8_t> top(kTopBytes), bottom(kBottomBytes);
  for (auto _ : state) {
    c.hardware->display.render(Screen::Top, top.data());
    c.hardware->display.render(Screen::Bottom, bottom.data());
    benchmark::DoNotOptimize(top.data());
    benchmark::DoNotOptimize(bottom.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (kTopBytes + kBottomBytes));
}

// The floor for the render: the same bytes moved without turning or decoding them.
void BM_MemcpyBothScreens(benchmark::State& state) {
  const auto* vram = reinterpret_cast<const uint8_t*>(uintptr_t{addr::kVramBase});
  std::vector<uint8_t> top(kTopBytes), bottom(kBottomBytes);
  for (auto _ : state) {
    std::memcpy(top.data(), vram, kTopBytes);
    std::memcpy(bottom.data(), vram + kTopBytes, kBottomBytes);
    benchmark::DoNotOptimize(top.data());
    benchmark::DoNotOptimize(bottom.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * (kTopBytes + kBottomBytes));
}

BENCHMARK(BM_VerticalBlank);
BENCHMARK(BM_RenderBothScreens);
BENCHMARK(BM_MemcpyBothScreens);

}  // namespace

BENCHMARK_MAIN();
