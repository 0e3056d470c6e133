/*
 * Writes trace lines and folds repeated runs of them. Each new line is first matched against the
 * cycle being followed; a mismatch flushes what was held back, and the line may then start another
 * cycle or go out as it is. Without a file, nothing is written or remembered.
 */
#include "sim/kernel/trace_writer.h"

namespace quill::sim {

void TraceWriter::write(uint64_t tick, const std::string& body) {
  if (!file_) return;
  if (!cycle_.empty()) {
    // partial_ is emptied whenever it reaches the cycle's length, so its size is always a valid
    // index of the line expected next.
    if (body == cycle_[partial_.size()]) {
      partial_.emplace_back(tick, body);
      if (partial_.size() == cycle_.size()) {
        if (++repeats_ == 1) firstRepeat_ = partial_;
        lastRepeatTick_ = tick;
        partial_.clear();
      }
      return;
    }
    finish();
  }
  if (startsCycle(body, tick)) return;
  putLine(tick, body);
}

// The shortest cycle of recent lines that `body` starts over, if any.
bool TraceWriter::startsCycle(const std::string& body, uint64_t tick) {
  // Shortest first: after A B, a new A fails at length 1 and matches at length 2, giving the cycle
  // A B.
  for (size_t length = 1; length <= recent_.size(); ++length) {
    if (recent_[recent_.size() - length] != body) continue;
    cycle_.assign(recent_.end() - static_cast<std::ptrdiff_t>(length), recent_.end());
    repeats_ = 0;
    partial_.clear();
    // Goes one level deep only: cycle_ is now set and its first line equals body, so the line is
    // held back.
    write(tick, body);
    return true;
  }
  return false;
}

void TraceWriter::finish() {
  if (!file_ || cycle_.empty()) return;
  const std::vector<std::pair<uint64_t, std::string>> unfinished = std::move(partial_);
  const size_t length = cycle_.size();
  cycle_.clear();
  partial_.clear();
  if (repeats_ >= 2) {
    const std::string what = length == 1 ? "line" : std::to_string(length) + " lines";
    put(lastRepeatTick_,
        "note ... the same " + what + " " + std::to_string(repeats_) + " times more");
  } else if (repeats_ == 1) {
    // A note would say no more than the lines themselves.
    for (const auto& [tick, body] : firstRepeat_) putLine(tick, body);
  }
  repeats_ = 0;
  for (const auto& [tick, body] : unfinished) putLine(tick, body);
}

void TraceWriter::putLine(uint64_t tick, const std::string& body) {
  put(tick, body);
  recent_.push_back(body);
  if (recent_.size() > kLongestCycle) recent_.pop_front();
}

void TraceWriter::put(uint64_t tick, const std::string& body) {
  const std::string whole = "T=" + std::to_string(tick) + " " + body + "\n";
  std::fwrite(whole.data(), 1, whole.size(), file_);
  std::fflush(file_);
}

}  // namespace quill::sim
