// The run's timeline: the script's events and --frames, delivered at the vertical blank they
// name, and the watch on a close request.
//
// Events of frame F are delivered at the F-th vertical blank (frame 0 at the first, since
// nothing happens on the screens before it), after the display has latched that frame, so a
// screenshot shows what the screens show then. A close request (the script's `end`,
// --frames N at the N-th vertical blank) goes to the system's CloseRequest; when nothing can
// deliver it, or the app has not ended 600 frames after it, the run ends with status 3.
//
// Live events (the window's) are delivered at the first vertical blank after they arrive,
// after that frame's script events. Every event delivered, and the close request of
// --frames as "end", can be handed on with its frame (--record).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sim/frontend/live_events.h"
#include "sim/frontend/script.h"

namespace quill::sim {

class Timeline final : public EventContext {
 public:
  // Frames an app is given to end once asked to close.
  static constexpr uint64_t kCloseGraceFrames = 600;

  Timeline(Script script, std::optional<uint64_t> closeAtFrame)
      : script_(std::move(script)), closeAtFrame_(closeAtFrame) {}

  // Called with each event delivered: its frame and its text ("VERB WORDS...").
  using DeliveredHook = std::function<void(uint64_t frame, const std::string& text)>;

  // Before attach(): where live events come from, and who hears of what was delivered.
  void setLiveEvents(LiveEvents* live) { live_ = live; }
  void onDelivered(DeliveredHook hook) { delivered_ = std::move(hook); }

  // Hooks the timeline into the run's vertical blank (RunOptions::attachHardware).
  void attach(Hardware& hardware);
  // Whether events are still to come (RunOptions::eventsPending); kernel lock held.
  bool pending() const;

  // EventContext, for the events being delivered.
  uint64_t frame() const override { return frame_; }
  Hardware& hardware() override { return *hardware_; }
  void requestClose() override;
  void fail(int status, const std::string& message) override;

 private:
  void onVBlank(uint64_t frame);
  // The next frame at which something is due: an event, the close request, its grace's end.
  std::optional<uint64_t> nextFrameNeeded() const;
  void deliverLive();
  void deliver(const ScriptEvent& event, const std::string& source);

  Script script_;
  size_t next_ = 0;
  LiveEvents* live_ = nullptr;
  DeliveredHook delivered_;
  std::optional<uint64_t> closeAtFrame_;
  std::optional<uint64_t> askedAt_;
  Hardware* hardware_ = nullptr;
  uint64_t frame_ = 0;
  int line_ = 0;  // the line of the event being delivered; 0 for --frames
};

}  // namespace quill::sim
