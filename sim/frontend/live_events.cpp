/*
 * A queue behind one mutex, with a flag for whether more may come: push appends, take empties it,
 * and putBack restores lines ahead of newer ones.
 */
#include "sim/frontend/live_events.h"

#include <utility>

namespace quill::sim {

namespace {

bool isTouch(const std::string& line) {
  return line.starts_with("touch ");
}

}  // namespace

void LiveEvents::push(std::string line) {
  std::lock_guard lock(mutex_);
  // Only the newest line is replaced, so a touch that follows another event is queued behind it
  // and their order holds.
  if (isTouch(line) && !lines_.empty() && isTouch(lines_.back())) {
    lines_.back() = std::move(line);
    return;
  }
  lines_.push_back(std::move(line));
}

std::vector<std::string> LiveEvents::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(lines_, {});
}

void LiveEvents::putBack(std::vector<std::string> lines) {
  std::lock_guard lock(mutex_);
  lines.insert(lines.end(), std::make_move_iterator(lines_.begin()),
               std::make_move_iterator(lines_.end()));
  lines_ = std::move(lines);
}

void LiveEvents::setOpen(bool open) {
  std::lock_guard lock(mutex_);
  open_ = open;
}

bool LiveEvents::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace quill::sim
