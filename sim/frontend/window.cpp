#include "sim/frontend/window.h"

#include <SDL.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "sim/frontend/screenshot.h"
#include "sim/frontend/window_destroyed.h"
#include "sim/frontend/window_input.h"
#include "sim/frontend/window_libraries.h"
#include "sim/hw/hardware.h"
#include "sim/kernel/kernel.h"
#include "sim/kernel/run_status.h"
#include "sim/services/keyboard_applet.h"

namespace quill::sim {

namespace {

// How long the window waits for input before it looks for a new picture: well under a frame.
constexpr int kPollMilliseconds = 4;

// What the display libraries print on standard error while the window opens, held back until
// the outcome is known: when the window cannot open, the reason comes first and their lines
// after it (without a display, Wayland's client library complains of XDG_RUNTIME_DIR before
// SDL gives up). Nothing else prints meanwhile: the app has not started.
class HeldStandardError {
 public:
  HeldStandardError() : held_(memfd_create("quill-stderr", MFD_CLOEXEC)) {
    std::fflush(stderr);
    if (held_ >= 0) saved_ = dup(STDERR_FILENO);
    if (saved_ >= 0) dup2(held_, STDERR_FILENO);
  }
  ~HeldStandardError() { release(); }
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;

  // Puts standard error back; what was printed meanwhile.
  std::string release() {
    std::string text;
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(std::exchange(saved_, -1));
    }
    if (held_ < 0) return text;
    char chunk[512];
    for (ssize_t n; (n = pread(held_, chunk, sizeof chunk, static_cast<off_t>(text.size()))) > 0;)
      text.append(chunk, static_cast<size_t>(n));
    close(std::exchange(held_, -1));
    return text;
  }

 private:
  int held_;
  int saved_ = -1;
};

// clang-format off
#define SDL_FUNCTIONS(X)                                                                         \
  X(SDL_Init) X(SDL_Quit) X(SDL_GetError) X(SDL_getenv) X(SDL_GetCurrentVideoDriver)            \
  X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_CreateRenderer) X(SDL_DestroyRenderer)         \
  X(SDL_RenderSetLogicalSize) X(SDL_CreateTexture) X(SDL_DestroyTexture) X(SDL_UpdateTexture)   \
  X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderPresent) X(SDL_GetRendererOutputSize)        \
  X(SDL_RenderReadPixels) X(SDL_WaitEventTimeout) X(SDL_PollEvent) X(SDL_Delay)
// clang-format on

struct Sdl {
  SDL_FUNCTIONS(QUILL_WINDOW_FUNCTION_MEMBER)
  bool load(std::string& error) { return SDL_FUNCTIONS(QUILL_WINDOW_FUNCTION_LOAD) true; }
};

struct SdlWindow {
  Sdl sdl;
  bool started = false;  // SDL_Init succeeded
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  WindowDestroyedWatch destruction;

  ~SdlWindow() {
    if (!started) return;
    if (texture) sdl.SDL_DestroyTexture(texture);
    if (renderer) sdl.SDL_DestroyRenderer(renderer);
    // Closing a window another client destroyed sends requests about it, whose errors reach
    // Xlib's default handler (SDL_Quit puts it back), which ends the program: the window and
    // SDL's connection are left to the program's end instead.
    if (destruction.destroyed()) return;
    if (window) sdl.SDL_DestroyWindow(window);
    destruction.stop();
    sdl.SDL_Quit();
  }

  // Nothing, or why the window could not open.
  std::string open(int scale) {
    std::string error;
    if (!sdl.load(error)) return error;
    if (sdl.SDL_Init(SDL_INIT_VIDEO) != 0) return sdl.SDL_GetError();
    started = true;
    // With no display SDL falls back to drawing off screen: a window nobody can see or close
    // would run the app forever. Asked for by name, it is the user's choice.
    const std::string driver = sdl.SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") &&
        sdl.SDL_getenv("SDL_VIDEODRIVER") == nullptr)
      return "no display to show it on (set DISPLAY, or run under xvfb-run)";
    window = sdl.SDL_CreateWindow("quill", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  kScreenshotWidth * scale, kScreenshotHeight * scale, 0);
    if (!window) return sdl.SDL_GetError();
    // The software renderer: a GL one starts the driver's threads, which crash the program at
    // its exit when a window another client destroyed is left open (below). The picture is
    // small enough for the processor.
    renderer = sdl.SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return sdl.SDL_GetError();
    // Mouse positions then come in the picture's own pixels, whatever the scale.
    sdl.SDL_RenderSetLogicalSize(renderer, kScreenshotWidth, kScreenshotHeight);
    texture = sdl.SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                    kScreenshotWidth, kScreenshotHeight);
    if (!texture) return sdl.SDL_GetError();
    destruction.watch(window);
    return {};
  }

  void draw(const std::vector<uint8_t>& picture) {
    if (!picture.empty())
      sdl.SDL_UpdateTexture(texture, nullptr, picture.data(), kScreenshotWidth * 3);
    sdl.SDL_RenderClear(renderer);
    sdl.SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  }

  // What the renderer drew, read back before it is presented (after, the buffer is undefined).
  bool capture(const std::string& path, std::string& error) {
    int width = 0;
    int height = 0;
    sdl.SDL_GetRendererOutputSize(renderer, &width, &height);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    if (sdl.SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) !=
        0) {
      error = sdl.SDL_GetError();
      return false;
    }
    return writePng(path, width, height, rgb, error);
  }
};

}  // namespace

void Window::attach(Hardware& hardware) {
  thread_ = std::thread([this] { run(); });
  {
    std::unique_lock lock(mutex_);
    openedChanged_.wait(lock, [this] { return opened_; });
  }
  events_.setOpen(openError_.empty());
  hardware.vblank.onVBlank(VBlank::Stage::Display, [this, &hardware](uint64_t frame) {
    if (!openError_.empty()) {
      hardware.kernel.endRunLocked(kUsage, "cannot open the window: " + openError_);
      return;
    }
    keyboardShows_ = hardware.keyboard != nullptr && hardware.keyboard->showing();
    latch(hardware, frame);
  });
}

void Window::latch(Hardware& hardware, uint64_t frame) {
  std::vector<uint8_t> picture = composeScreens(hardware.display);
  std::lock_guard lock(mutex_);
  // Kept aside, since the window shows only the newest picture and may skip this one.
  if (!options_.capturePath.empty() && frame == options_.captureFrame) capturePicture_ = picture;
  picture_ = std::move(picture);
  ++pictureNumber_;
}

void Window::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  thread_.join();
  events_.setOpen(false);
}

std::string Window::captureError() const {
  std::lock_guard lock(mutex_);
  if (!options_.capturePath.empty() && !captured_ && captureError_.empty() && openError_.empty())
    return "the run ended before frame " + std::to_string(options_.captureFrame);
  return captureError_;
}

void Window::run() {
  SdlWindow view;
  HeldStandardError libraries;
  std::string error = view.open(options_.scale);
  const std::string said = libraries.release();
  if (error.empty()) {
    std::fputs(said.c_str(), stderr);
  } else if (!said.empty()) {
    error += "\n" + said.substr(0, said.find_last_not_of('\n') + 1);
  }
  {
    std::lock_guard lock(mutex_);
    opened_ = true;
    openError_ = error;
  }
  openedChanged_.notify_all();
  if (!error.empty()) return;

  WindowInput input;
  uint64_t shown = 0;
  std::vector<uint8_t> picture;
  // The captured frame's picture goes through the window like any other, and is read back
  // before it is presented.
  auto captureIfDue = [&] {
    std::vector<uint8_t> due;
    {
      std::lock_guard lock(mutex_);
      if (capturePicture_.empty()) return;
      due = std::exchange(capturePicture_, {});
    }
    view.draw(due);
    std::string why;
    const bool written = view.capture(options_.capturePath, why);
    view.sdl.SDL_RenderPresent(view.renderer);
    std::lock_guard lock(mutex_);
    captured_ = written;
    captureError_ = why;
  };
  auto takeNewest = [&] {
    std::lock_guard lock(mutex_);
    if (pictureNumber_ == shown) return false;
    shown = pictureNumber_;
    picture = picture_;
    return true;
  };
  bool gone = false;
  while (!stopping_) {
    if (gone) {  // nothing left to draw on, or to take input from
      view.sdl.SDL_Delay(kPollMilliseconds);
      continue;
    }
    if (view.destruction.destroyed()) {
      gone = true;
      events_.push("close");
      continue;
    }
    SDL_Event event;
    if (view.sdl.SDL_WaitEventTimeout(&event, kPollMilliseconds)) {
      do {
        input.setKeyboardShows(keyboardShows_);
        for (std::string& line : input.translate(event)) events_.push(std::move(line));
      } while (view.sdl.SDL_PollEvent(&event));
    }
    captureIfDue();
    if (takeNewest()) {
      view.draw(picture);
      view.sdl.SDL_RenderPresent(view.renderer);
    }
  }
  // Due at the run's last vertical blank, which the loop may not have reached.
  if (!gone) captureIfDue();
}

}  // namespace quill::sim
