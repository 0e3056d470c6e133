/*
 * Runs a library applet from start to its one answer. start takes the GPU right and hands over to
 * the derived applet's begin; from then on vblank drives it once a frame until finish, reached by
 * the applet itself, by dismiss or by the quiet wait, gives the screens back and calls the
 * callback. showing_ guards these paths.
 */
#include "sim/services/library_applet.h"

#include "sim/hw/vblank.h"
#include "sim/kernel/kernel.h"
#include "sim/services/gsp_gpu.h"

namespace quill::sim {

LibraryApplet::LibraryApplet(Devices devices, std::string name, size_t blockSize)
    : devices_(std::move(devices)), name_(std::move(name)), blockSize_(blockSize) {}

void LibraryApplet::note(const std::string& what) {
  devices_.kernel.traceLocked("note " + name_ + ": " + what);
}

void LibraryApplet::start(const std::vector<uint8_t>& block, Close close) {
  close_ = std::move(close);
  showing_ = true;
  quietSince_ = devices_.vblank.frame();
  // Rendered before begin can put the applet's own picture on the screen.
  lastUpperFrame_ = devices_.display.render(Screen::Top);
  note(devices_.gpu.takeRightFor(this) ? "takes the GPU right and the screens"
                                       : "the application still holds the GPU right");
  begin(block);
}

void LibraryApplet::show(std::vector<uint8_t> top, std::vector<uint8_t> bottom) {
  devices_.display.showPicture(Screen::Top, std::move(top));
  devices_.display.showPicture(Screen::Bottom, std::move(bottom));
}

void LibraryApplet::finish(std::vector<uint8_t> answer, std::optional<Button> then) {
  showing_ = false;
  devices_.gpu.releaseRightOf(this);
  devices_.display.showPicture(Screen::Top, {});
  devices_.display.showPicture(Screen::Bottom, {});
  note("closes and gives the screens back");
  // The close may start the next applet at once: take the callback out first.
  Close close = std::move(close_);
  // Cleared before the call, since a start made from inside it stores a new callback here that
  // must survive.
  close_ = nullptr;
  close(std::move(answer), then);
}

void LibraryApplet::dismiss() {
  if (!showing_) return;
  note("closed by the system");
  finish(cancelled());
}

std::optional<uint64_t> LibraryApplet::quietEnd() const {
  if (!showing_ || devices_.eventsPending()) return std::nullopt;
  return quietSince_ + kQuietFrames;
}

void LibraryApplet::vblank(uint64_t frame) {
  if (!showing_) return;
  this->frame();
  // The applet may have finished inside frame(); going on could answer a second time.
  if (!showing_) return;
  if (devices_.eventsPending()) {
    quietSince_ = frame;
    return;
  }
  // With the last possible event at frame 1000, the applet closes at frame 1300, the same frame
  // quietEnd reports.
  if (frame < quietSince_ + kQuietFrames) return;
  note("nothing more can answer it: closes as cancelled after " + std::to_string(kQuietFrames) +
       " frames");
  finish(cancelled());
}

}  // namespace quill::sim
