/*
 * After attach(), the work is driven by the vertical-blank callback: due script events first, then
 * live ones, then the close checks. An event's action receives this object as its context, so it
 * can call requestClose() or fail() in the middle of a delivery. Progress lives in next_, which
 * only moves forward, and askedAt_, which stays set once a close was requested and starts the
 * grace count.
 */
#include "sim/frontend/timeline.h"

#include "sim/hw/hardware.h"
#include "sim/kernel/kernel.h"
#include "sim/kernel/run_status.h"

namespace quill::sim {

void Timeline::attach(Hardware& hardware) {
  hardware_ = &hardware;
  hardware.vblank.onVBlank(VBlank::Stage::Timeline, [this](uint64_t frame) { onVBlank(frame); });
  hardware.vblank.neededFrames([this] { return nextFrameNeeded(); });
}

// Gives the earliest of up to three frames, or nothing when none applies. Only the event at next_
// is looked at, which relies on script events being in frame order. With an event at 50 and a
// close due at 30 the result is 30; once asked at 30, the grace ends at 630, so it is 50.
std::optional<uint64_t> Timeline::nextFrameNeeded() const {
  std::optional<uint64_t> next;
  auto consider = [&](uint64_t frame) { next = std::min(next.value_or(frame), frame); };
  if (next_ < script_.events.size()) consider(script_.events[next_].frame);
  if (closeAtFrame_ && !askedAt_) consider(*closeAtFrame_);
  if (askedAt_) consider(*askedAt_ + kCloseGraceFrames);
  return next;
}

bool Timeline::pending() const {
  return next_ < script_.events.size() || (closeAtFrame_ && !askedAt_) || (live_ && live_->open());
}

void Timeline::onVBlank(uint64_t frame) {
  frame_ = frame;
  while (next_ < script_.events.size() && script_.events[next_].frame <= frame) {
    const ScriptEvent& event = script_.events[next_++];
    line_ = event.line;
    deliver(event, "script line " + std::to_string(event.line));
  }
  // Cleared so that a failure during live events or the close checks is not blamed on the last
  // script line.
  line_ = 0;
  deliverLive();
  if (closeAtFrame_ && frame >= *closeAtFrame_ && !askedAt_) {
    if (delivered_) delivered_(frame, "end");
    requestClose();
  }
  if (askedAt_ && frame >= *askedAt_ + kCloseGraceFrames) {
    fail(kDeadlock, "the app did not end within " + std::to_string(kCloseGraceFrames) +
                        " frames of being asked to close at frame " + std::to_string(*askedAt_));
  }
}

void Timeline::deliverLive() {
  if (!live_) return;
  for (const std::string& line : live_->take()) {
    std::string error;
    const auto event = parseEvent(line, error);
    if (!event) {
      // The window only sends lines the table takes; one it refuses is a fault to see.
      hardware_->kernel.traceLocked("note window event '" + line + "' refused: " + error);
      continue;
    }
    deliver(*event, "window");
  }
}

void Timeline::deliver(const ScriptEvent& event, const std::string& source) {
  hardware_->kernel.traceLocked("note " + source + ", frame " + std::to_string(frame_) + ": " +
                                event.text);
  if (delivered_) delivered_(frame_, event.text);
  event.action(*this);
}

void Timeline::requestClose() {
  if (askedAt_) return;  // the system asks once
  askedAt_ = frame_;
  hardware_->kernel.traceLocked("note the app is asked to close at frame " +
                                std::to_string(frame_));
  if (!hardware_->closeRequest.request()) {
    fail(kDeadlock, "asked to close but nothing can deliver the request");
  }
}

void Timeline::fail(int status, const std::string& message) {
  const std::string where = line_ ? "script line " + std::to_string(line_) + ", " : "";
  hardware_->kernel.endRunLocked(status,
                                 where + "frame " + std::to_string(frame_) + ": " + message);
}

}  // namespace quill::sim
