// The framebuffer manager, run against the simulated GPU service: the descriptions it sends
// and writes into the shared memory for both screens and every format, double and single
// buffering over several swaps, the sizes it flushes, where its buffers come from and go back
// to, and what a start that fails leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds.h>

#include <cstring>
#include <vector>

#include "tests/gpu/gsp_guest.h"
#include "tests/ipc/ipc_guest.h"
#include "tests/support/guest.h"

namespace {

using ipctest::address;
using ipctest::kernelCallsOf;
using ipctest::received;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr u32 kSetBufferSwap = 0x00050200;
constexpr u32 kFlushDataCache = 0x00080082;

// The requests of one command the GPU service received since `from`, as their words.
std::vector<std::vector<u32>> requestsOf(u32 header, size_t from = 0) {
  std::vector<std::vector<u32>> found;
  const auto& log = received("gsp::Gpu");
  for (size_t i = from; i < log.size(); ++i) {
    if (log[i].header == header) found.push_back(log[i].words);
  }
  return found;
}

size_t requestCount() {
  return received("gsp::Gpu").size();
}

// The seven words of a description, as it would go into SetBufferSwap or a slot.
std::vector<u32> words(const GSPGPU_FramebufferInfo& info) {
  std::vector<u32> w(7);
  std::memcpy(w.data(), &info, sizeof info);
  return w;
}

vu8* block(int screen) {
  return gfxSharedMemory + 0x200 + 0x80 * gfxThreadID + 0x40 * screen;
}

std::vector<u32> slot(int screen, int index) {
  std::vector<u32> w(7);
  std::memcpy(w.data(), const_cast<u8*>(block(screen) + 4 + 0x1C * index), 28);
  return w;
}

TEST(Gfx, StartTakesSixBuffersAndSendsNoDescriptionUntilTheFirstSwap) {
  gsptest::runApp({}, [] {
    const size_t before = requestCount();
    gfxInitDefault();
    u8* const all[] = {gfxTopLeftFramebuffers[0],  gfxTopLeftFramebuffers[1],
                       gfxBottomFramebuffers[0],   gfxBottomFramebuffers[1],
                       gfxTopRightFramebuffers[0], gfxTopRightFramebuffers[1]};
    for (u8* b : all) {
      EXPECT_NE(b, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 0x80, 0u);
    }
    // Taken in this order from the linear allocator, which hands out ascending addresses.
    for (int i = 1; i < 6; ++i) EXPECT_GT(all[i], all[i - 1]);
    EXPECT_GE(all[1] - all[0], 288000);
    EXPECT_GE(all[3] - all[2], 230400);

    std::vector<u32> headers;
    for (size_t i = before; i < requestCount(); ++i)
      headers.push_back(received("gsp::Gpu")[i].header);
    // AcquireRight, RegisterInterruptRelayQueue, SetLcdForceBlack(0): no description yet.
    EXPECT_THAT(headers, ElementsAre(0x00160042u, 0x00130042u, 0x000B0040u));
    EXPECT_EQ(received("gsp::Gpu").back().words[1], 0u);
    EXPECT_FALSE(gsptest::service().lastDescription(quill::sim::Screen::Top));

    // Both screens double-buffered: drawing goes to buffer 1 while buffer 0 is "shown".
    u16 width = 0, height = 0;
    EXPECT_EQ(gfxGetFramebuffer(GFX_TOP, GFX_LEFT, &width, &height), gfxTopLeftFramebuffers[1]);
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 400);
    EXPECT_EQ(gfxGetFramebuffer(GFX_BOTTOM, GFX_LEFT, &width, &height), gfxBottomFramebuffers[1]);
    EXPECT_EQ(height, 320);
    // Without stereoscopy the right eye draws into the left eye's buffer.
    EXPECT_EQ(gfxGetFramebuffer(GFX_TOP, GFX_RIGHT, nullptr, nullptr), gfxTopLeftFramebuffers[1]);
    gfxExit();
  });
}

TEST(Gfx, DescriptionsAndFlushedSizesFollowEachFormat) {
  struct Case {
    u32 format;
    u32 bytesPerPixel;
  };
  const Case cases[] = {
      {GSP_RGBA8_OES, 4},  {GSP_BGR8_OES, 3},
      {GSP_RGB565_OES, 2}, {GSP_RGB5_A1_OES, 2},
      {GSP_RGBA4_OES, 2},  {7, 3},  // no format: counts as 3 bytes per pixel everywhere
  };
  gsptest::runApp({}, [&] {
    // Buffers large enough for every format: the format switches below draw nothing.
    gfxInit(GSP_RGBA8_OES, GSP_RGBA8_OES, false);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.format);
      const auto format = static_cast<GSPGPU_FramebufferFormats>(c.format);
      gfxSetScreenFormat(GFX_TOP, format);
      gfxSetScreenFormat(GFX_BOTTOM, format);
      const size_t from = requestCount();
      u8* top = gfxGetFramebuffer(GFX_TOP, GFX_LEFT, nullptr, nullptr);
      u8* bottom = gfxGetFramebuffer(GFX_BOTTOM, GFX_LEFT, nullptr, nullptr);
      gfxFlushBuffers();
      gfxSwapBuffers();
      const u32 id = top == gfxTopLeftFramebuffers[0] ? 0 : 1;
      const u32 stride = 240 * c.bytesPerPixel;
      EXPECT_THAT(
          requestsOf(kFlushDataCache, from),
          ElementsAre(
              ElementsAre(kFlushDataCache, address(top), 96000 * c.bytesPerPixel, 0u, _),
              ElementsAre(kFlushDataCache, address(bottom), 76800 * c.bytesPerPixel, 0u, _)));
      EXPECT_THAT(requestsOf(kSetBufferSwap, from),
                  ElementsAre(ElementsAre(kSetBufferSwap, 0u, id, address(top), address(top),
                                          stride, c.format | 0x140, id, 0u),
                              ElementsAre(kSetBufferSwap, 1u, id, address(bottom), 0u, stride,
                                          c.format, id, 0u)));
    }
    gfxExit();
  });
}

TEST(Gfx, BgrToRgb565LeavesTheBufferAndFlushesLess) {
  gsptest::runApp({}, [] {
    gfxInitDefault();
    gfxSetScreenFormat(GFX_TOP, GSP_RGB565_OES);
    const size_t from = requestCount();
    gfxFlushBuffers();
    gfxSwapBuffers();
    EXPECT_EQ(requestsOf(kFlushDataCache, from).at(0).at(2), 192000u);
    const auto swap = requestsOf(kSetBufferSwap, from).at(0);
    EXPECT_EQ(swap.at(5), 480u);    // stride
    EXPECT_EQ(swap.at(6), 0x142u);  // format word
    EXPECT_EQ(swap.at(4), address(gfxTopLeftFramebuffers[1]));
    gfxExit();
  });
}

// Swaps through the shared memory, `swaps` times; for each swap: the buffer drawn before it,
// the block's index byte and update flag after it, and whether the slot it names holds the
// description of the buffer just drawn.
struct SwapSeen {
  u8* drawn;
  u8 index;
  u8 flag;
  bool slotHoldsIt;
  bool operator==(const SwapSeen&) const = default;
};

std::vector<SwapSeen> swapThroughSharedMemory(gfxScreen_t screen, int swaps) {
  std::vector<SwapSeen> seen;
  const int s = screen == GFX_TOP ? 0 : 1;
  for (int i = 0; i < swaps; ++i) {
    block(s)[1] = 0;  // the service clears it once it has taken a slot
    u8* drawn = gfxGetFramebuffer(screen, GFX_LEFT, nullptr, nullptr);
    gfxSwapBuffersGpu();
    const u8 index = block(s)[0];
    const auto held = slot(s, index);
    quill::test::HostMemory host;
    seen.push_back({drawn, index, block(s)[1],
                    held.at(1) == address(drawn) &&
                        held == words(s == 0 ? topFramebufferInfo : bottomFramebufferInfo)});
  }
  return seen;
}

TEST(Gfx, DoubleBufferingAlternatesBuffersAndSlotsSingleKeepsThem) {
  gsptest::runApp({}, [] {
    gfxInitDefault();
    u8** top = gfxTopLeftFramebuffers;
    u8** bottom = gfxBottomFramebuffers;
    // Double-buffered: each swap shows the buffer just drawn, flips the index byte and sets
    // the flag; the other buffer is drawn next.
    EXPECT_THAT(swapThroughSharedMemory(GFX_TOP, 4),
                ElementsAre(SwapSeen{top[1], 1, 1, true}, SwapSeen{top[0], 0, 1, true},
                            SwapSeen{top[1], 1, 1, true}, SwapSeen{top[0], 0, 1, true}));
    // Single-buffered: the shown buffer is drawn into and shown again, through the same slot.
    gfxSetDoubleBuffering(GFX_BOTTOM, false);
    const u8 shownIndex = block(1)[0];
    const auto single = swapThroughSharedMemory(GFX_BOTTOM, 3);
    for (const SwapSeen& seen : single) {
      EXPECT_EQ(seen.drawn, bottom[0]);
      EXPECT_EQ(seen.index, shownIndex);
      EXPECT_EQ(seen.flag, 1);
      EXPECT_TRUE(seen.slotHoldsIt);
    }
    // By command, the same: single-buffered screens send the same description each time.
    const size_t from = requestCount();
    u8* const drawnTop = gfxGetFramebuffer(GFX_TOP, GFX_LEFT, nullptr, nullptr);
    gfxSwapBuffers();
    gfxSwapBuffers();
    const auto swaps = requestsOf(kSetBufferSwap, from);
    ASSERT_EQ(swaps.size(), 4u);
    // The upper screen still alternates.
    EXPECT_EQ(swaps[0].at(3), address(drawnTop));
    EXPECT_EQ(swaps[2].at(3), address(drawnTop == top[0] ? top[1] : top[0]));
    EXPECT_EQ(swaps[1], swaps[3]);  // the lower screen does not
    EXPECT_EQ(swaps[1].at(3), address(bottom[0]));
    gfxExit();
  });
}

TEST(Gfx, VramBuffersGoBackToTheVramAllocator) {
  gsptest::runApp({}, [] {
    gfxInit(GSP_RGBA8_OES, GSP_BGR8_OES, true);
    for (u8** buffers : {gfxTopLeftFramebuffers, gfxTopRightFramebuffers, gfxBottomFramebuffers}) {
      for (int i = 0; i < 2; ++i) {
        EXPECT_GE(reinterpret_cast<uintptr_t>(buffers[i]), 0x1F000000u);
        EXPECT_LT(reinterpret_cast<uintptr_t>(buffers[i]), 0x1F600000u);
      }
    }
    // 4 x 384000 + 2 x 230400 bytes are taken: the 6 MiB cannot be had in one piece.
    EXPECT_EQ(vramAlloc(0x600000), nullptr);
    gfxExit();
    void* all = vramAlloc(0x600000);
    EXPECT_NE(all, nullptr);
    vramFree(all);
  });
}

TEST(Gfx, ExitWithoutStartOrTwiceAndASecondStartDoNothing) {
  gsptest::runApp({}, [] {
    EXPECT_THAT(kernelCallsOf([] { gfxExit(); }), IsEmpty());
    gfxInitDefault();
    u8* const drawing = gfxGetFramebuffer(GFX_TOP, GFX_LEFT, nullptr, nullptr);
    EXPECT_THAT(kernelCallsOf([] { gfxInit(GSP_RGBA8_OES, GSP_RGBA8_OES, true); }), IsEmpty());
    EXPECT_EQ(gfxGetFramebuffer(GFX_TOP, GFX_LEFT, nullptr, nullptr), drawing);
    EXPECT_THAT(kernelCallsOf([] { gfxExit(); }), ::testing::Contains("UnmapMemoryBlock"));
    EXPECT_THAT(kernelCallsOf([] { gfxExit(); }), IsEmpty());
    // Nothing hands out the buffers given back.
    EXPECT_EQ(gfxGetFramebuffer(GFX_TOP, GFX_LEFT, nullptr, nullptr), nullptr);
    EXPECT_EQ(gsptest::service().rightOwner(), nullptr);
  });
}

TEST(Gfx, AStartThatFailsUndoesItsStepsAndHandsOutNoBuffer) {
  struct Case {
    const char* name;
    quill::sim::RunOptions options;
  };
  quill::sim::RunOptions refused;
  refused.refuse = {"gsp::Gpu"};
  quill::sim::RunOptions smallLinearHeap;
  smallLinearHeap.linearHeapSize = 0x100000;  // 1 MiB: the third buffer does not fit
  const Case cases[] = {{"gsp::Gpu refused", refused}, {"linear heap full", smallLinearHeap}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gsptest::runApp(c.options, [] {
      gfxInitDefault();
      u16 width = 0, height = 0;
      EXPECT_EQ(gfxGetFramebuffer(GFX_TOP, GFX_LEFT, &width, &height), nullptr);
      EXPECT_EQ(height, 400);
      EXPECT_EQ(gfxGetFramebuffer(GFX_BOTTOM, GFX_LEFT, nullptr, nullptr), nullptr);
      for (u8** buffers :
           {gfxTopLeftFramebuffers, gfxTopRightFramebuffers, gfxBottomFramebuffers}) {
        EXPECT_EQ(buffers[0], nullptr);
        EXPECT_EQ(buffers[1], nullptr);
      }
      // Nothing is flushed, swapped or undone a second time.
      EXPECT_THAT(kernelCallsOf([] {
                    gfxFlushBuffers();
                    gfxSwapBuffers();
                    gfxSwapBuffersGpu();
                    gfxExit();
                  }),
                  IsEmpty());
      // What was set up is given back: the right, the relay registration, the session.
      auto& gsp = gsptest::service();
      EXPECT_EQ(gsp.rightOwner(), nullptr);
      EXPECT_FALSE(gsp.lastDescription(quill::sim::Screen::Top));
      EXPECT_EQ(gfxSharedMemory, nullptr);
      EXPECT_EQ(gspSharedMemHandle, 0u);
      // The linear heap has every byte back.
      void* all = linearAlloc(0x100000);
      EXPECT_NE(all, nullptr);
      linearFree(all);
    });
  }
}

}  // namespace
