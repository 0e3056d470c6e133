// Events that arrive while the run goes on (the window's keys and mouse), as script lines
// without a frame: queued from any thread, and taken by the timeline at the next vertical
// blank, where they go through the same verb table as the script's lines.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace quill::sim {

class LiveEvents {
 public:
  // Queues "VERB WORDS...". A touch replaces a touch still queued: only where the stylus is
  // at the vertical blank counts, and a dragged stylus would otherwise queue one per motion.
  void push(std::string line);
  // The lines queued since the last call, oldest first.
  std::vector<std::string> take();
  // Queues taken lines again, before those that came since, for the next take().
  void putBack(std::vector<std::string> lines);
  // While a source is open, events may still come: the run is not deadlocked for lack of them.
  void setOpen(bool open);
  bool open() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  bool open_ = false;
};

}  // namespace quill::sim
