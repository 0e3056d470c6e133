#include "sim/hw/display.h"

#include <cstring>

#include "sim/kernel/kernel.h"
#include "sim/kernel/trace_text.h"

namespace quill::sim {

namespace {

const char* screenName(Screen s) {
  return s == Screen::Top ? "upper" : "lower";
}

bool stereoscopic(Screen s, const FramebufferDesc& desc) {
  return s == Screen::Top && (desc.format & 0x20) != 0;
}

bool wide(Screen s, const FramebufferDesc& desc) {
  return s == Screen::Top && (desc.format & 0x60) == 0;
}

// Bytes the screen reads from its framebuffer: every column but the last a whole stride
// apart, and the last one's 240 pixels.
size_t spanOf(Screen s, const FramebufferDesc& desc) {
  const int columns = Display::width(s) * (wide(s, desc) ? 2 : 1);
  return size_t{desc.stride} * (columns - 1) +
         size_t{Display::kHeight} * Display::bytesPerPixel(desc.format);
}

uint8_t expand5(unsigned v) {
  return static_cast<uint8_t>((v << 3) | (v >> 2));
}
uint8_t expand6(unsigned v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}
uint8_t expand4(unsigned v) {
  return static_cast<uint8_t>(v * 0x11);
}

// One pixel of format F at `p`, as R, G, B into `out`.
template <unsigned F>
void decode(const uint8_t* p, uint8_t* out) {
  if constexpr (F == 0) {  // RGBA8: A, B, G, R
    out[0] = p[3];
    out[1] = p[2];
    out[2] = p[1];
  } else if constexpr (F == 2 || F == 3 || F == 4) {
    const unsigned v = p[0] | (p[1] << 8);
    if constexpr (F == 2) {  // RGB565
      out[0] = expand5(v >> 11);
      out[1] = expand6((v >> 5) & 0x3F);
      out[2] = expand5(v & 0x1F);
    } else if constexpr (F == 3) {  // RGB5_A1
      out[0] = expand5(v >> 11);
      out[1] = expand5((v >> 6) & 0x1F);
      out[2] = expand5((v >> 1) & 0x1F);
    } else {  // RGBA4
      out[0] = expand4(v >> 12);
      out[1] = expand4((v >> 8) & 0xF);
      out[2] = expand4((v >> 4) & 0xF);
    }
  } else {  // BGR8, and any other value read as it
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
  }
}

// The screen is read column by column, as it is stored: each column of the buffer is one
// screen column, from the bottom row up.
template <unsigned F>
void renderAs(const uint8_t* pixels, uint32_t stride, int width, uint8_t* out) {
  constexpr unsigned bpp = Display::bytesPerPixel(F);
  const size_t rowBytes = size_t(width) * 3;
  for (int x = 0; x < width; ++x) {
    const uint8_t* column = pixels + size_t(x) * stride;
    uint8_t* dest = out + size_t(x) * 3 + (Display::kHeight - 1) * rowBytes;
    for (int i = 0; i < Display::kHeight; ++i, column += bpp, dest -= rowBytes)
      decode<F>(column, dest);
  }
}

}  // namespace

FramebufferDesc FramebufferDesc::fromWords(const uint32_t* w) {
  return {w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
}

void Display::set(Screen s, const FramebufferDesc& desc) {
  screens_[index(s)].pending = desc;
}

void Display::latch() {
  black_ = pendingBlack_;
  take(Screen::Top, screens_[0]);
  take(Screen::Bottom, screens_[1]);
}

void Display::showPicture(Screen s, std::vector<uint8_t> rgb) {
  // A picture of another size is no frame of this screen: the screen goes back to the process.
  if (rgb.size() != size_t(width(s)) * kHeight * 3) rgb.clear();
  screens_[index(s)].pendingPicture = std::move(rgb);
}

void Display::take(Screen s, State& state) {
  if (state.pending) {
    state.shown = state.pending;
    state.pending.reset();
  }
  if (state.pendingPicture) {
    state.picture = std::move(*state.pendingPicture);
    state.pendingPicture.reset();
  }
  if (!state.shown || !state.picture.empty()) return;
  const FramebufferDesc& desc = *state.shown;
  const GuestMemory& memory = kernel_.process().memory.guest();
  const uint32_t addr =
      eye_ == Eye::Right && stereoscopic(s, desc) ? desc.rightAddr : desc.leftAddr;
  // Checked before anything is allocated: a wild stride may name gigabytes.
  const size_t span = spanOf(s, desc);
  if (memory.accessible({addr}, span, kPermRead)) {
    state.pixels.resize(watched_ ? span : 0);
    if (!watched_ || memory.read({addr}, state.pixels.data(), span)) {
      state.refused.reset();  // should it go bad again, that is news for the trace
      return;
    }
  }
  state.pixels.clear();
  if (state.refused != desc) {
    state.refused = desc;
    kernel_.traceLocked(
        formatted("note display: the %s screen's framebuffer 0x%08x+0x%zx is outside the process's "
                  "memory; the screen shows black",
                  screenName(s), addr, span));
  }
}

std::vector<uint8_t> Display::render(Screen s) const {
  std::vector<uint8_t> out(size_t(width(s)) * kHeight * 3);
  render(s, out.data());
  return out;
}

void Display::render(Screen s, uint8_t* out) const {
  const State& state = screens_[index(s)];
  const int w = width(s);
  if (!black_ && !state.picture.empty()) {
    std::memcpy(out, state.picture.data(), state.picture.size());
    return;
  }
  if (black_ || state.pixels.empty()) {
    std::memset(out, 0, size_t(w) * kHeight * 3);
    return;
  }
  const uint8_t* pixels = state.pixels.data();
  uint32_t stride = state.shown->stride;
  // A wide image: every other column, from the eye's first one.
  if (wide(s, *state.shown)) {
    pixels += eye_ == Eye::Right ? stride : 0;
    stride *= 2;
  }
  switch (state.shown->format & 7) {
    case 0:
      return renderAs<0>(pixels, stride, w, out);
    case 2:
      return renderAs<2>(pixels, stride, w, out);
    case 3:
      return renderAs<3>(pixels, stride, w, out);
    case 4:
      return renderAs<4>(pixels, stride, w, out);
    default:
      return renderAs<1>(pixels, stride, w, out);
  }
}

}  // namespace quill::sim
