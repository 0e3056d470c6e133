// A library applet the application starts through the applet manager: the software keyboard
// and the error display stand-ins (keyboard_applet.h, error_applet.h). Like the HOME menu
// stand-in it holds the GPU right and shows its own pictures on both screens while it runs, so
// screenshots show it, and gives both back when it closes. It closes with an answer, which the
// applet manager hands the application as parameter 0xA.
//
// An applet that waits for the user waits as long as the script or the window may still bring
// something; once nothing more can come (no event left, no window) it closes after
// kQuietFrames as if cancelled, so an app that asks with nobody to answer ends instead of
// hanging. Every method is called with the kernel lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/hw/display.h"

namespace quill::sim {

class GspGpuService;
class InputDevice;
class Kernel;
class VBlank;

class LibraryApplet {
 public:
  enum class Button { Home, Power };
  // How the applet closed: its answer, and a system button the application is told of once
  // it has the answer.
  using Close = std::function<void(std::vector<uint8_t> answer, std::optional<Button> then)>;
  // What an applet works with.
  struct Devices {
    Kernel& kernel;
    Display& display;
    GspGpuService& gpu;
    VBlank& vblank;
    InputDevice& input;
    // Whether the script or the window may still bring an event (RunOptions::eventsPending).
    std::function<bool()> eventsPending;
  };
  // Frames an applet waits once nothing more can come: five seconds.
  static constexpr uint64_t kQuietFrames = 300;

  LibraryApplet(Devices devices, std::string name, size_t blockSize);
  virtual ~LibraryApplet() = default;
  LibraryApplet(const LibraryApplet&) = delete;
  LibraryApplet& operator=(const LibraryApplet&) = delete;

  const std::string& name() const { return name_; }
  // The size of the parameter block it takes, exactly.
  size_t blockSize() const { return blockSize_; }
  bool showing() const { return showing_; }

  // Takes the screens and shows what `block` asks for, until it calls `close`.
  void start(const std::vector<uint8_t>& block, Close close);
  // HOME or power while it shows: whether it closes on it (and has answered).
  virtual bool press(Button button) = 0;
  // The system closes the application: the applet closes as if cancelled.
  void dismiss();

  // The vertical blank's Input stage, after the frame's script and window events (Timeline):
  // the applet's own frame work and its wait for an answer.
  void vblank(uint64_t frame);
  // The frame at which the wait ends, which the idle jump must not pass; none while an event
  // may still come.
  std::optional<uint64_t> quietEnd() const;

 protected:
  // Reads the block and draws.
  virtual void begin(const std::vector<uint8_t>& block) = 0;
  // The answer of an applet closed without the user.
  virtual std::vector<uint8_t> cancelled() = 0;
  // Once a frame while it shows (after the user's events of the frame have been delivered).
  virtual void frame() {}

  // Pictures for both screens, as AppletCanvas makes them.
  void show(std::vector<uint8_t> top, std::vector<uint8_t> bottom);
  // The upper screen as the display last showed it before the applet: with no frame of the
  // application's latched since the previous applet closed, that applet's picture.
  const std::vector<uint8_t>& lastUpperFrame() const { return lastUpperFrame_; }
  void finish(std::vector<uint8_t> answer, std::optional<Button> then = std::nullopt);
  void note(const std::string& what);

  Devices devices_;

 private:
  std::string name_;
  size_t blockSize_;
  bool showing_ = false;
  Close close_;
  std::vector<uint8_t> lastUpperFrame_;
  uint64_t quietSince_ = 0;  // the last frame at which an event could still come
};

}  // namespace quill::sim
