// The trace folds lines that repeat a cycle of recent ones into one note, and reading the
// note back as "repeat that many times" gives the very lines that were held back.
#include "sim/kernel/trace_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quill::test {
namespace {

// Each line is written at tick = its position; the result is the file's text.
std::string traced(const std::vector<std::string>& lines) {
  FILE* file = std::tmpfile();
  {
    sim::TraceWriter writer(file);
    for (size_t i = 0; i < lines.size(); ++i) writer.write(i, lines[i]);
    writer.finish();
  }
  std::rewind(file);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, file)) text += buf;
  std::fclose(file);
  return text;
}

TEST(TraceWriter, FoldsRepeatsOfShortCycles) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string expected;
  } cases[] = {
      {"no repeats", {"a", "b", "c"}, "T=0 a\nT=1 b\nT=2 c\n"},
      {"one line repeated",
       {"a", "a", "a", "a"},
       "T=0 a\nT=3 note ... the same line 3 times more\n"},
      {"a single repeat is written out", {"a", "a", "b"}, "T=0 a\nT=1 a\nT=2 b\n"},
      {"two lines alternating",
       {"w", "c", "w", "c", "w", "c", "x"},
       "T=0 w\nT=1 c\nT=5 note ... the same 2 lines 2 times more\nT=6 x\n"},
      {"a repetition left unfinished is written out",
       {"w", "c", "w", "c", "w", "c", "w", "x"},
       "T=0 w\nT=1 c\nT=5 note ... the same 2 lines 2 times more\nT=6 w\nT=7 x\n"},
      {"three lines, and the trace ends inside the cycle",
       {"a", "b", "c", "a", "b", "c", "a", "b", "c", "a", "b"},
       "T=0 a\nT=1 b\nT=2 c\nT=8 note ... the same 3 lines 2 times more\nT=9 a\nT=10 b\n"},
      {"coincidences stay as they are",
       {"a", "b", "a", "c", "b", "b", "a", "b", "b"},
       "T=0 a\nT=1 b\nT=2 a\nT=3 c\nT=4 b\nT=5 b\nT=6 a\nT=7 b\nT=8 b\n"},
      {"cycles longer than four lines are written out",
       {"1", "2", "3", "4", "5", "1", "2", "3", "4", "5"},
       "T=0 1\nT=1 2\nT=2 3\nT=3 4\nT=4 5\nT=5 1\nT=6 2\nT=7 3\nT=8 4\nT=9 5\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(traced(c.lines), c.expected) << c.what;
}

}  // namespace
}  // namespace quill::test
