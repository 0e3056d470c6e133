// The interactive window (--window): both screens as the console shows them, scaled, and the
// keyboard and mouse as the console's buttons and stylus.
//
// SDL lives entirely on the window's own host thread, from attach() to stop(): the kernel's
// threads never touch it. At each vertical blank, after the display latched, the composed
// picture is copied under a mutex; the window thread presents the newest one. What the user
// does becomes script lines on the LiveEvents queue, which the timeline delivers at the next
// vertical blank through the script's verb table.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/frontend/live_events.h"

namespace quill::sim {

struct Hardware;

class Window {
 public:
  struct Options {
    int scale = 2;
    // When set (tests), the window's picture of vertical blank `captureFrame`, read back from
    // the window, is written there as a PNG.
    std::string capturePath;
    uint64_t captureFrame = 0;
  };

  Window(Options options, LiveEvents& events) : options_(std::move(options)), events_(events) {}
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() { stop(); }

  // Opens the window on its thread and hooks the vertical blank; before the process starts.
  // A window that cannot open ends the run at the first vertical blank, with the reason.
  void attach(Hardware& hardware);
  // Closes the window and joins its thread; once the run's threads are gone.
  void stop();
  // Why the capture could not be written, or nothing.
  std::string captureError() const;

 private:
  void run();
  void latch(Hardware& hardware, uint64_t frame);

  Options options_;
  LiveEvents& events_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  // Whether the software keyboard showed at the last vertical blank: keys type into it then.
  std::atomic<bool> keyboardShows_{false};

  mutable std::mutex mutex_;  // guards what follows
  std::vector<uint8_t> picture_;
  uint64_t pictureNumber_ = 0;
  std::vector<uint8_t> capturePicture_;  // the captured frame's, until the window draws it
  bool captured_ = false;
  bool opened_ = false;    // the thread has tried to open the window
  std::string openError_;  // why it could not
  std::string captureError_;
  std::condition_variable openedChanged_;
};

}  // namespace quill::sim
