// The GPU service's command queue: each GX call as its eight words in the shared memory and
// its trigger, what the service's engines do with them on the process's memory (fill widths,
// display transfer layouts, formats, flips and downscaling, texture copy lines and gaps), the
// interrupts they raise, and the commands they refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <3ds.h>

#include <cstring>
#include <functional>
#include <vector>

#include "sim/services/gx_engine.h"
#include "tests/gpu/gsp_guest.h"
#include "tests/ipc/ipc_guest.h"

namespace {

using ipctest::address;
using ipctest::lastRequestWords;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Expected when a command names memory outside the process or memory it cannot write. The cast is
// needed because Result is signed and the literal is not.
constexpr Result kInvalidAddress = static_cast<Result>(0xE0E03BF5);
// Expected when the addresses may be fine but the alignment, size, dimensions or format are not.
constexpr Result kInvalidParameter = static_cast<Result>(0xE0E03BF6);

// This thread's command queue: 0x200 bytes, made of a 0x20-byte head and fifteen 0x20-byte slots.
// Needs a successful gfxInit, since gfxSharedMemory is null before it.
u8* queue() {
  return gfxSharedMemory + 0x800 + 0x200 * gfxThreadID;
}

// The first word of the queue, lowest byte first: current slot, number of pending commands,
// status. The error code is in the next word, at offset 4.
u32 queueHeader() {
  u32 h;
  std::memcpy(&h, queue(), 4);
  return h;
}

// The eight words of the command at slot `index`.
std::vector<u32> slot(unsigned index) {
  // The words stay readable after the service has run the command, so a test can look at a slot
  // once the call has returned. Valid for index 0 to 14.
  std::vector<u32> w(8);
  std::memcpy(w.data(), queue() + 0x20 + 0x20 * index, 32);
  return w;
}

// Sends one command of each kind and compares its slot word for word, unused trailing words
// included, which must be zero.
TEST(Gx, EachCallIsItsWordsInTheQueueThenATrigger) {
  gsptest::runApp({}, [] {
    gfxInitDefault();
    u32* a = static_cast<u32*>(linearAlloc(0x1000));
    u32* b = a + 0x100;
    u32* c = a + 0x200;
    struct Case {
      const char* name;
      std::function<Result()> send;
      std::vector<u32> words;
    };
    // In the fill, the first control is trigger 1 plus 32-bit depth 0x200, and the second is
    // trigger 1 in the upper half, giving 0x00010201. In the transfer, RGB565 is format 2 shifted
    // left by 12, giving 0x2000.
    const Case cases[] = {
        {"MemoryFill: per buffer start, value, end; the two controls in one word",
         [&] {
           return GX_MemoryFill(a, 0x11223344, b, GX_FILL_TRIGGER | GX_FILL_32BIT_DEPTH, c, 0x55,
                                c + 2, GX_FILL_TRIGGER);
         },
         {2, address(a), 0x11223344, address(b), address(c), 0x55, address(c + 2), 0x00010201}},
        {"DisplayTransfer: input, output, both dimensions, flags",
         [&] {
           return GX_DisplayTransfer(a, GX_BUFFER_DIM(8, 8), b, GX_BUFFER_DIM(8, 8),
                                     GX_TRANSFER_OUT_FORMAT(GX_TRANSFER_FMT_RGB565));
         },
         {3, address(a), address(b), 0x00080008, 0x00080008, 0x2000, 0, 0}},
        {"TextureCopy: input, output, size, both lines, flags",
         [&] {
           return GX_TextureCopy(a, 0x00010002, b, 0x00020001, 0x40, GX_TRANSFER_RAW_COPY(1));
         },
         {4, address(a), address(b), 0x40, 0x00010002, 0x00020001, 8, 0}},
        {"FlushCacheRegions: three address and size pairs",
         [&] { return GX_FlushCacheRegions(a, 0x10, b, 0x20, nullptr, 0); },
         {5, address(a), 0x10, address(b), 0x20, 0, 0, 0}},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      // Must be read before sending, because the service moves the current slot on as it takes the
      // command.
      const unsigned index = queueHeader() & 0xFF;
      EXPECT_EQ(k.send(), 0);
      EXPECT_THAT(slot(index), ElementsAreArray(k.words));
      // The trigger request is a header alone, without parameters: the command itself travels
      // through shared memory.
      EXPECT_THAT(lastRequestWords("gsp::Gpu"), ElementsAre(0x000C0000u));
      // Run at once: the service moved past it and nothing is pending.
      EXPECT_EQ(queueHeader() & 0xFFFF, (index + 1) % 15);
    }
    linearFree(a);
    gfxExit();
  });
}

TEST(Gx, MemoryFillRepeatsItsValueAtEachWidthAndRaisesBothInterrupts) {
  gsptest::runApp({}, [] {
    gfxInitDefault();
    u8* m = static_cast<u8*>(linearAlloc(0x100));
    // A background that neither fill value contains, so a byte written past an end shows.
    std::memset(m, 0xEE, 0x100);
    u32* first = reinterpret_cast<u32*>(m);
    u32* second = reinterpret_cast<u32*>(m + 0x40);
    // The first range is 24 bytes, eight repeats of a 3-byte value. The second is 8 bytes, four
    // repeats of a 2-byte value, where the upper half 0xDDDD must be ignored.
    ASSERT_EQ(GX_MemoryFill(first, 0x00CCBBAA, first + 6, GX_FILL_TRIGGER | GX_FILL_24BIT_DEPTH,
                            second, 0xDDDD1122, second + 2, GX_FILL_TRIGGER | GX_FILL_16BIT_DEPTH),
              0);
    // The first buffer's completion is signalled by PSC0 and the second's by PSC1. A missing
    // interrupt would leave the test waiting here.
    gspWaitForPSC0();
    gspWaitForPSC1();
    const u8 fill24[] = {0xAA, 0xBB, 0xCC, 0xAA, 0xBB, 0xCC, 0xAA, 0xBB};
    EXPECT_EQ(std::memcmp(m, fill24, 8), 0);
    // Byte 23 is the last of the range, and 23 % 3 = 2 selects the value's third byte.
    EXPECT_EQ(m[23], 0xCC);
    EXPECT_EQ(m[24], 0xEE) << "the end is not filled";
    EXPECT_THAT(std::vector<u8>(m + 0x40, m + 0x49),
                ElementsAre(0x22, 0x11, 0x22, 0x11, 0x22, 0x11, 0x22, 0x11, 0xEE));
    // A null second buffer with a zero control leaves that half of the command idle, so one range
    // can be filled alone.
    ASSERT_EQ(GX_MemoryFill(first, 0x01020304, first + 2, GX_FILL_TRIGGER | GX_FILL_32BIT_DEPTH,
                            nullptr, 0, nullptr, 0),
              0);
    EXPECT_EQ(first[0], 0x01020304u);
    EXPECT_EQ(first[1], 0x01020304u);
    linearFree(m);
    gfxExit();
  });
}

// Z order inside a tile, then tiles line after line.
TEST(Gx, TiledPixelsAreInZOrderWithinTilesAndTilesLineByLine) {
  using quill::sim::gx::pixelIndex;
  // Inside a tile the bits of x and y interleave, x taking the lower of each pair: (1, 1) is 3,
  // (2, 0) is 4 and (7, 7) is 63.
  EXPECT_EQ(pixelIndex(true, 16, 0, 0), 0u);
  EXPECT_EQ(pixelIndex(true, 16, 1, 0), 1u);
  EXPECT_EQ(pixelIndex(true, 16, 0, 1), 2u);
  EXPECT_EQ(pixelIndex(true, 16, 1, 1), 3u);
  EXPECT_EQ(pixelIndex(true, 16, 2, 0), 4u);
  EXPECT_EQ(pixelIndex(true, 16, 7, 7), 63u);
  // Each tile holds 64 pixels and a 16-pixel line spans two tiles, so the tile to the right starts
  // at 64 and the one below at 2 * 64 = 128.
  EXPECT_EQ(pixelIndex(true, 16, 8, 0), 64u);
  EXPECT_EQ(pixelIndex(true, 16, 0, 8), 128u);
  // Without tiling the index is y * width + x, here 2 * 16 + 3.
  EXPECT_EQ(pixelIndex(false, 16, 3, 2), 35u);
}

TEST(Gx, DisplayTransferConvertsLayoutsFormatsFlipsAndDownscales) {
  // 8x8 RGBA8 input whose pixel (x, y) is R = x * 16, G = y * 16, B = 0x80, A = 0xFF, in the
  // layout the case names; the output's pixel (x, y) is checked at a few places.
  struct Probe {
    u32 x, y;
    // The pixel in memory order, so BGR8 reads blue, green, red.
    std::vector<u8> bytes;
  };
  struct Case {
    const char* name;
    // Must agree with the flags, as it decides how the test lays out the input while the flags
    // tell the engine how to read it.
    bool inputTiled;
    u32 outDim;
    u32 flags;
    bool outputTiled;
    unsigned outBpp;
    std::vector<Probe> probes;
  };
  // No input format is given, which leaves the field at 0, RGBA8.
  const u32 toBgr = GX_TRANSFER_OUT_FORMAT(GX_TRANSFER_FMT_RGB8);
  const Case cases[] = {
      {"tiled to linear, RGBA8 to BGR8",
       true,
       GX_BUFFER_DIM(8, 8),
       toBgr,
       false,
       3,
       {{0, 0, {0x80, 0x00, 0x00}}, {5, 3, {0x80, 0x30, 0x50}}, {7, 7, {0x80, 0x70, 0x70}}}},
      {"linear to tiled",
       false,
       GX_BUFFER_DIM(8, 8),
       toBgr | GX_TRANSFER_OUT_TILED(1),
       true,
       3,
       {{5, 3, {0x80, 0x30, 0x50}}, {2, 6, {0x80, 0x60, 0x20}}}},
      {"linear to linear, to RGB565",
       false,
       GX_BUFFER_DIM(8, 8),
       GX_TRANSFER_LINEAR(1) | GX_TRANSFER_OUT_FORMAT(GX_TRANSFER_FMT_RGB565),
       false,
       2,
       // R 0x50 >> 3 = 10, G 0x30 >> 2 = 12, B 0x80 >> 3 = 16
       {{5, 3, {0x90, 0x51}}}},
      {"flipped: the lines in reverse order",
       false,
       GX_BUFFER_DIM(8, 8),
       GX_TRANSFER_LINEAR(1) | GX_TRANSFER_FLIP_VERT(1) | toBgr,
       false,
       3,
       {{5, 0, {0x80, 0x70, 0x50}}, {5, 7, {0x80, 0x00, 0x50}}}},
      {"downscaled 2x1: the mean of two along the line",
       false,
       GX_BUFFER_DIM(4, 8),
       GX_TRANSFER_LINEAR(1) | GX_TRANSFER_SCALING(GX_TRANSFER_SCALE_X) | toBgr,
       false,
       3,
       {{1, 3, {0x80, 0x30, 0x28}}}},
      {"downscaled 2x2: the mean of four",
       false,
       GX_BUFFER_DIM(4, 4),
       GX_TRANSFER_LINEAR(1) | GX_TRANSFER_SCALING(GX_TRANSFER_SCALE_XY) | toBgr,
       false,
       3,
       {{1, 1, {0x80, 0x28, 0x28}}}},
  };
  gsptest::runApp({}, [&] {
    gfxInitDefault();
    u8* in = static_cast<u8*>(linearAlloc(8 * 8 * 4));
    u8* out = static_cast<u8*>(linearAlloc(8 * 8 * 4));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      for (u32 y = 0; y < 8; y++) {
        for (u32 x = 0; x < 8; x++) {
          u8* p = in + quill::sim::gx::pixelIndex(c.inputTiled, 8, x, y) * 4;
          // RGBA8 lies in memory with alpha first and red last.
          p[0] = 0xFF, p[1] = 0x80, p[2] = static_cast<u8>(y * 16), p[3] = static_cast<u8>(x * 16);
        }
      }
      // Clears the previous case's output, which could otherwise satisfy this case's probes.
      std::memset(out, 0, 8 * 8 * 4);
      ASSERT_EQ(GX_DisplayTransfer(reinterpret_cast<u32*>(in), GX_BUFFER_DIM(8, 8),
                                   reinterpret_cast<u32*>(out), c.outDim, c.flags),
                0);
      gspWaitForPPF();
      // The low half of a dimension word is the width. Downscaled cases have a narrower output, so
      // probes are located with this width and not the input's 8.
      const u32 outWidth = c.outDim & 0xFFFF;
      for (const Probe& p : c.probes) {
        SCOPED_TRACE(testing::Message() << "pixel " << p.x << ", " << p.y);
        const u8* at =
            out + quill::sim::gx::pixelIndex(c.outputTiled, outWidth, p.x, p.y) * c.outBpp;
        EXPECT_THAT(std::vector<u8>(at, at + c.outBpp), ElementsAreArray(p.bytes));
      }
    }
    linearFree(out);
    linearFree(in);
    gfxExit();
  });
}

// The size counts copied bytes only: 0x40 bytes are two input lines of 32 and four output lines of
// 16, so the gaps stretch the ranges touched to 0x50 and 0x70 bytes.
TEST(Gx, TextureCopySkipsEachSidesGapsBetweenLines) {
  gsptest::runApp({}, [] {
    gfxInitDefault();
    u8* in = static_cast<u8*>(linearAlloc(0x100));
    u8* out = static_cast<u8*>(linearAlloc(0x100));
    // Each input byte holds its own offset, so an output byte tells where it came from.
    for (int i = 0; i < 0x100; i++) in[i] = static_cast<u8>(i);
    std::memset(out, 0, 0x100);
    // Input lines of 32 bytes with 16 skipped after each; output lines of 16 bytes, 16 apart.
    ASSERT_EQ(GX_TextureCopy(reinterpret_cast<u32*>(in), 0x00010002, reinterpret_cast<u32*>(out),
                             0x00010001, 0x40, GX_TRANSFER_RAW_COPY(1)),
              0);
    gspWaitForPPF();
    EXPECT_EQ(out[0x00], 0x00);
    EXPECT_EQ(out[0x0F], 0x0F);
    EXPECT_EQ(out[0x10], 0x00) << "the output's gap is left alone";
    // The second output line continues in the middle of the first input line, as the two sides
    // break their lines independently.
    EXPECT_EQ(out[0x20], 0x10);
    // The third output line starts the second input line, at 32 + 16 = 0x30.
    EXPECT_EQ(out[0x40], 0x30) << "the input's gap is skipped";
    EXPECT_EQ(out[0x60], 0x40);
    EXPECT_EQ(out[0x6F], 0x4F);
    EXPECT_EQ(out[0x70], 0x00) << "nothing past the size";
    linearFree(out);
    linearFree(in);
    gfxExit();
  });
}

TEST(Gx, RefusedCommandsWriteNothingAndMarkTheQueue) {
  gsptest::runApp({}, [] {
    gfxInitDefault();
    u8* m = static_cast<u8*>(linearAlloc(0x200));
    u32* buffer = reinterpret_cast<u32*>(m);
    // Off by 4 bytes, which breaks the 8-byte alignment a fill needs. The case using it ends at m
    // + 16, so only the start is at fault.
    u32* misaligned = reinterpret_cast<u32*>(m + 4);
    u32* unmapped = reinterpret_cast<u32*>(uintptr_t{0x1000});
    // The process's code is readable, not writable.
    u32* readOnly = reinterpret_cast<u32*>(reinterpret_cast<uintptr_t>(&gfxInit) & ~uintptr_t{7});
    struct Case {
      const char* name;
      std::function<Result()> send;
      Result expected;
    };
    // Each case breaks one rule. Where a valid output is needed it is buffer + 64, 0x100 bytes in,
    // just past an 8x8 RGBA8 input. The case with a bad second buffer shows that both ranges are
    // checked before either is filled.
    const Case cases[] = {
        {"a fill outside the process's memory",
         [&] { return GX_MemoryFill(unmapped, 0, unmapped + 2, 1, nullptr, 0, nullptr, 0); },
         kInvalidAddress},
        {"a fill into read-only memory",
         [&] { return GX_MemoryFill(readOnly, 0, readOnly + 2, 1, nullptr, 0, nullptr, 0); },
         kInvalidAddress},
        {"a fill from a misaligned start",
         [&] { return GX_MemoryFill(misaligned, 0, misaligned + 3, 1, nullptr, 0, nullptr, 0); },
         kInvalidParameter},
        {"a fill whose second buffer is bad, first untouched too",
         [&] { return GX_MemoryFill(buffer, 0, buffer + 2, 1, unmapped, 0, unmapped + 2, 1); },
         kInvalidAddress},
        {"a transfer whose output runs past the process's memory",
         [&] {
           return GX_DisplayTransfer(buffer, GX_BUFFER_DIM(8, 8), unmapped, GX_BUFFER_DIM(8, 8),
                                     GX_TRANSFER_LINEAR(1));
         },
         kInvalidAddress},
        {"a transfer to no format",
         [&] {
           // Formats run from 0 to 4, so 5 is the first value that names none.
           return GX_DisplayTransfer(buffer, GX_BUFFER_DIM(8, 8), buffer + 64, GX_BUFFER_DIM(8, 8),
                                     GX_TRANSFER_OUT_FORMAT(5));
         },
         kInvalidParameter},
        {"a tiled transfer that is not whole tiles",
         [&] {
           // Flags of 0 mean tiled input, whose sides must be multiples of 8; a width of 6 is not.
           return GX_DisplayTransfer(buffer, GX_BUFFER_DIM(6, 8), buffer + 64, GX_BUFFER_DIM(6, 8),
                                     0);
         },
         kInvalidParameter},
        {"an output larger than its input",
         [&] {
           return GX_DisplayTransfer(buffer, GX_BUFFER_DIM(8, 8), buffer + 64, GX_BUFFER_DIM(8, 16),
                                     GX_TRANSFER_LINEAR(1));
         },
         kInvalidParameter},
        {"a copy whose size is not whole 16-byte units",
         [&] { return GX_TextureCopy(buffer, 0, buffer + 64, 0, 0x18, 8); }, kInvalidParameter},
        {"a flush of memory that is not the process's",
         [&] { return GX_FlushCacheRegions(buffer, 0x10, unmapped, 0x10, nullptr, 0); },
         kInvalidAddress},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::memset(m, 0x5A, 0x200);
      const u32 zero = 0;
      // Clears the status byte and the error word, so that an error left by the previous case
      // cannot pass for this one's.
      queue()[2] = 0;
      std::memcpy(queue() + 4, &zero, 4);
      // The same code is expected twice: returned by the call, and stored in the queue's error
      // word.
      EXPECT_EQ(c.send(), c.expected);
      EXPECT_EQ(queueHeader() >> 16 & 0xFF, 0x80u) << "the error byte";
      u32 error;
      std::memcpy(&error, queue() + 4, 4);
      EXPECT_EQ(static_cast<Result>(error), c.expected);
      EXPECT_EQ(queueHeader() >> 8 & 0xFF, 0u) << "taken off the queue all the same";
      // Covers the whole allocation, the valid first buffer and the outputs included, so a partly
      // executed command is caught.
      for (int i = 0; i < 0x200; i++) ASSERT_EQ(m[i], 0x5A) << "byte " << i << " was written";
    }
    linearFree(m);
    gfxExit();
  });
}

// Before gfxInit, and when the GPU service is refused (--refuse gsp::Gpu) so that gfxInit
// cannot start, there is no queue: the calls say so and write nothing anywhere.
TEST(Gx, NoQueueBeforeTheFramebufferManagerStartsOrWhenTheServiceIsRefused) {
  constexpr Result kNotRegistered = static_cast<Result>(0xE0A03BF8);
  quill::sim::RunOptions refused;
  refused.refuse = {"gsp::Gpu"};
  for (const quill::sim::RunOptions& options : {quill::sim::RunOptions{}, refused}) {
    gsptest::runApp(options, [&] {
      // The first run never calls gfxInit; the second calls it and has it fail on the refused
      // service. Both must end up without shared memory.
      if (!options.refuse.empty()) gfxInitDefault();
      EXPECT_EQ(gfxSharedMemory, nullptr);
      u32 word;
      EXPECT_EQ(GX_FlushCacheRegions(&word, 4, nullptr, 0, nullptr, 0), kNotRegistered);
    });
  }
}

}  // namespace
