// The display: what it shows before any description, the layout of a framebuffer as the
// screens read it, every pixel format, and a framebuffer outside the process's memory. The
// framebuffers lie in the process's VRAM, which the kernel maps at its console address.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/host/host_threads.h"
#include "sim/hw/display.h"
#include "sim/kernel/address_map.h"
#include "sim/kernel/kernel.h"

namespace {

using quill::sim::Display;
using quill::sim::FramebufferDesc;
using quill::sim::Screen;

class DisplayTest : public testing::Test {
 protected:
  DisplayTest() {
    trace_ = open_memstream(&traceText_, &traceSize_);
    quill::sim::KernelConfig config;
    config.regions = {0x04000000, 0x02C00000, 0x01400000};
    config.trace = trace_;
    kernel_ = std::make_unique<quill::sim::Kernel>(
        config, std::make_unique<quill::sim::HostThreadBackend>());
    display_ = std::make_unique<Display>(*kernel_);
  }
  ~DisplayTest() override {
    display_.reset();
    kernel_.reset();
    std::fclose(trace_);
    std::free(traceText_);
  }

  static uint8_t* vram(uint32_t offset = 0) {
    return reinterpret_cast<uint8_t*>(uintptr_t{quill::sim::addr::kVramBase} + offset);
  }
  // A one-image description: the two-dimensional mode bit (0x40) set, as the framebuffer
  // manager sets it (without it the upper screen would read 800 columns).
  static FramebufferDesc at(uint32_t offset, uint32_t stride, uint32_t format) {
    return {0, quill::sim::addr::kVramBase + offset, 0, stride, format | 0x40, 0, 0};
  }

  // The lines the display put in the trace.
  std::vector<std::string> displayNotes() {
    std::fflush(trace_);
    std::vector<std::string> notes;
    const std::string text(traceText_, traceSize_);
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      if (line.find("note display:") != std::string::npos) notes.push_back(line);
    }
    return notes;
  }

  FILE* trace_;
  char* traceText_ = nullptr;
  size_t traceSize_ = 0;
  std::unique_ptr<quill::sim::Kernel> kernel_;
  std::unique_ptr<Display> display_;
};

bool allBlack(const std::vector<uint8_t>& rgb) {
  return std::all_of(rgb.begin(), rgb.end(), [](uint8_t b) { return b == 0; });
}

TEST_F(DisplayTest, ScreensAreBlackBeforeAnyDescription) {
  std::memset(vram(), 0xFF, 0x100000);
  display_->latch();
  EXPECT_FALSE(display_->shown(Screen::Top));
  EXPECT_TRUE(allBlack(display_->render(Screen::Top)));
  EXPECT_EQ(display_->render(Screen::Bottom).size(), size_t{320} * 240 * 3);
  EXPECT_TRUE(allBlack(display_->render(Screen::Bottom)));
}

// Every pixel of both screens carries its own coordinates (B = x low byte, G = x high byte,
// R = y), so a pixel that lands anywhere but (x, y) shows. The lower screen's columns have a
// gap after them: the stride, not the column length, separates columns.
TEST_F(DisplayTest, PixelXYIsReadFromItsColumnBottomUp) {
  struct Case {
    Screen screen;
    uint32_t stride;
  };
  for (const Case c : {Case{Screen::Top, 720}, Case{Screen::Bottom, 736}}) {
    SCOPED_TRACE(c.screen == Screen::Top ? "upper" : "lower");
    const int width = Display::width(c.screen);
    const uint32_t offset = c.screen == Screen::Top ? 0 : 0x100000;
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < 240; ++y) {
        uint8_t* p = vram(offset + x * c.stride + (239 - y) * 3);
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(x >> 8);
        p[2] = static_cast<uint8_t>(y);
      }
    }
    display_->set(c.screen, at(offset, c.stride, 1));
    EXPECT_FALSE(display_->shown(c.screen)) << "shown before the vertical blank";
    display_->latch();
    const std::vector<uint8_t> rgb = display_->render(c.screen);
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* px = &rgb[(size_t(y) * width + x) * 3];
        if (px[0] != uint8_t(y) || px[2] != uint8_t(x) || px[1] != uint8_t(x >> 8)) {
          if (wrong++ == 0) ADD_FAILURE() << "first wrong pixel at (" << x << ", " << y << ")";
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(DisplayTest, DecodesEachFormatAsTheScreensReadIt) {
  struct Case {
    const char* name;
    uint32_t format;
    std::vector<uint8_t> bytes;  // one pixel as it lies in memory
    uint8_t r, g, b;
  };
  const Case cases[] = {
      {"RGBA8 is A, B, G, R in memory", 0, {0x40, 0x30, 0x20, 0x10}, 0x10, 0x20, 0x30},
      {"BGR8 is B, G, R in memory", 1, {0x30, 0x20, 0x10}, 0x10, 0x20, 0x30},
      {"RGB565 red", 2, {0x00, 0xF8}, 0xFF, 0x00, 0x00},
      {"RGB565 green", 2, {0xE0, 0x07}, 0x00, 0xFF, 0x00},
      {"RGB565 blue", 2, {0x1F, 0x00}, 0x00, 0x00, 0xFF},
      {"RGB565 mid grey", 2, {0x10, 0x84}, 0x84, 0x82, 0x84},
      {"RGB5_A1 red", 3, {0x00, 0xF8}, 0xFF, 0x00, 0x00},
      {"RGB5_A1 green", 3, {0xC0, 0x07}, 0x00, 0xFF, 0x00},
      {"RGB5_A1 blue", 3, {0x3E, 0x00}, 0x00, 0x00, 0xFF},
      {"RGB5_A1 alpha alone is black", 3, {0x01, 0x00}, 0x00, 0x00, 0x00},
      {"RGBA4 red, green, blue nibbles", 4, {0x30, 0x12}, 0x11, 0x22, 0x33},
      {"RGBA4 alpha alone is black", 4, {0x0F, 0x00}, 0x00, 0x00, 0x00},
      {"format 5 reads as BGR8", 5, {0x30, 0x20, 0x10}, 0x10, 0x20, 0x30},
      {"format 7 reads as BGR8", 7, {0x30, 0x20, 0x10}, 0x10, 0x20, 0x30},
      {"flag bits above the format are ignored", 0x142, {0x00, 0xF8}, 0xFF, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t bpp = c.bytes.size();
    for (size_t i = 0; i < size_t{400} * 240; ++i) std::memcpy(vram(i * bpp), c.bytes.data(), bpp);
    display_->set(Screen::Top, at(0, 240 * bpp, c.format));
    display_->latch();
    const std::vector<uint8_t> rgb = display_->render(Screen::Top);
    for (size_t px : {size_t{0}, size_t{400} * 240 - 1}) {
      EXPECT_THAT(std::vector<uint8_t>(&rgb[px * 3], &rgb[px * 3 + 3]),
                  testing::ElementsAre(c.r, c.g, c.b));
    }
  }
}

// The latch takes the frame's pixels: what the process writes afterwards waits for the next
// vertical blank, as on a screen that has scanned the frame out.
TEST_F(DisplayTest, AFrameKeepsThePixelsOfItsVerticalBlank) {
  std::memset(vram(), 0x11, 288000);
  display_->set(Screen::Top, at(0, 720, 1));
  display_->latch();
  std::memset(vram(), 0x22, 288000);
  EXPECT_EQ(display_->render(Screen::Top)[0], 0x11);
  display_->latch();
  EXPECT_EQ(display_->render(Screen::Top)[0], 0x22);
}

TEST_F(DisplayTest, AFramebufferOutsideTheProcessShowsBlackWithOneTraceLine) {
  std::memset(vram(), 0x55, 0x100000);
  display_->set(Screen::Bottom, at(0, 720, 1));
  display_->latch();
  ASSERT_FALSE(allBlack(display_->render(Screen::Bottom)));

  // The last columns run past the end of VRAM.
  display_->set(Screen::Bottom, at(quill::sim::addr::kVramSize - 0x1000, 720, 1));
  display_->latch();
  display_->latch();
  EXPECT_TRUE(allBlack(display_->render(Screen::Bottom)));
  // A stride so wild the buffer would span gigabytes.
  display_->set(Screen::Bottom, at(0, 0x10000000, 1));
  display_->latch();
  EXPECT_TRUE(allBlack(display_->render(Screen::Bottom)));
  EXPECT_THAT(displayNotes(),
              testing::ElementsAre(testing::HasSubstr("lower screen's framebuffer 0x1f5ff000"),
                                   testing::HasSubstr("lower screen's framebuffer 0x1f000000")));
}

// A run nobody watches copies no pixels, yet says the same about a bad framebuffer, so its
// trace stays that of a watched run; watched again, the next latch takes the frame.
TEST_F(DisplayTest, AnUnwatchedDisplayCopiesNothingAndTracesAlike) {
  std::memset(vram(), 0x55, 0x100000);
  display_->watch(false);
  display_->set(Screen::Bottom, at(0, 720, 1));
  display_->latch();
  EXPECT_TRUE(allBlack(display_->render(Screen::Bottom)));
  display_->set(Screen::Bottom, at(quill::sim::addr::kVramSize - 0x1000, 720, 1));
  display_->latch();
  EXPECT_THAT(displayNotes(),
              testing::ElementsAre(testing::HasSubstr("lower screen's framebuffer 0x1f5ff000")));
  display_->watch(true);
  display_->set(Screen::Bottom, at(0, 720, 1));
  display_->latch();
  EXPECT_FALSE(allBlack(display_->render(Screen::Bottom)));
}

TEST_F(DisplayTest, ForcedBlackHidesBothScreensFromTheNextLatch) {
  std::memset(vram(), 0x55, 288000);
  display_->set(Screen::Top, at(0, 720, 1));
  display_->latch();
  display_->forceBlack(true);
  EXPECT_FALSE(allBlack(display_->render(Screen::Top)));
  display_->latch();
  EXPECT_TRUE(allBlack(display_->render(Screen::Top)));
  display_->forceBlack(false);
  display_->latch();
  EXPECT_FALSE(allBlack(display_->render(Screen::Top)));
}

}  // namespace
