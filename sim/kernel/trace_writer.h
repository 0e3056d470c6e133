// The trace file: one line per event, each written whole and flushed at once, so a run that
// ends in any way, a crash or a kill included, leaves every line traced so far in the file.
//
// Principle of operation: folding repeats
//
// A thread that loops on the same few kernel calls would write the same lines for ever (a
// spin on a failing wait writes megabytes a second). So a line that starts over a cycle of
// the last one to four lines written, word for word but for its tick, is held back; while the
// cycle keeps repeating, whole repetitions are only counted. When a line breaks the pattern,
// or the trace is finished, one note takes the place of two or more repetitions, at the tick
// of the last: "... the same line N times more" (or "the same K lines N times more"); a single
// repetition is written out as it was, and so are the lines of a repetition that was begun
// but not completed. Reading the note as "repeat that
// many times" gives back the very lines that were held back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace quill::sim {

class TraceWriter {
 public:
  explicit TraceWriter(FILE* file) : file_(file) {}

  // Writes "T=<tick> <body>", or holds it back as part of a repetition.
  void write(uint64_t tick, const std::string& body);
  // Writes what is held back, and flushes.
  void finish();

 private:
  static constexpr size_t kLongestCycle = 4;

  // A line of the trace (remembered, so later ones may repeat it), or a note about them.
  void putLine(uint64_t tick, const std::string& body);
  void put(uint64_t tick, const std::string& body);
  bool startsCycle(const std::string& body, uint64_t tick);

  FILE* file_;
  std::deque<std::string> recent_;                             // the last lines written
  std::vector<std::string> cycle_;                             // the lines that repeat, if any
  std::vector<std::pair<uint64_t, std::string>> partial_;      // a repetition under way
  std::vector<std::pair<uint64_t, std::string>> firstRepeat_;  // written if it stays alone
  uint64_t repeats_ = 0;                                       // whole repetitions held back
  uint64_t lastRepeatTick_ = 0;
};

}  // namespace quill::sim
