// The console's throughput: text, text with frequent control sequences and a scrolling stream
// through con_write; one glyph against writing its 128 bytes (in one cell, and cell after cell
// across the screen), and a glyph's share of a run; one scroll against memmove of the same
// bytes; and a mixed 1 MB stream and the text with sequences against libvterm taking the same
// bytes into its screen layer (which keeps cells only, while the console also draws their
// pixels).
#include <3ds/console.h>
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Screen {
  Screen() : frame(400 * 240) {
    con = defaultConsole;
    con.frameBuffer = frame.data();
    con.consoleWidth = con.windowWidth = 50;
    currentConsole = &con;
    consoleCls('2');
  }
  std::vector<u16> frame;
  PrintConsole con;
};

std::string plainText(size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += "The quick brown fox jumps over the lazy dog. 0123456789 ";
  s.resize(bytes);
  return s;
}

std::string escapedText(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) {
    s += "\x1b[" + std::to_string(i % 30) + ";" + std::to_string(i % 40) + "H";
    s += "\x1b[3" + std::to_string(i % 8) + ";1mX:" + std::to_string(i % 1000) + "\x1b[0m\x1b[K";
  }
  s.resize(bytes);
  return s;
}

std::string scrollingLines(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) s += "line " + std::to_string(i) + " of a stream\n";
  s.resize(bytes);
  return s;
}

std::string mixedStream(size_t bytes) {
  std::string s;
  for (int i = 0; s.size() < bytes; ++i) {
    s += plainText(60) + "\n";
    s += "\x1b[3" + std::to_string(i % 8) + "m" + scrollingLines(40) + "\x1b[0m";
    if (i % 4 == 0) s += "\x1b[" + std::to_string(i % 30) + ";5H\x1b[K\tcol\b\r";
  }
  s.resize(bytes);
  return s;
}

void throughCon(benchmark::State& state, const std::string& bytes) {
  Screen screen;
  for (auto _ : state) con_write(nullptr, 1, bytes.data(), bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_PlainText(benchmark::State& state) {
  throughCon(state, plainText(64 * 1024));
}
BENCHMARK(BM_PlainText);

void BM_TextWithSequences(benchmark::State& state) {
  throughCon(state, escapedText(64 * 1024));
}
BENCHMARK(BM_TextWithSequences);

void BM_ScrollingLines(benchmark::State& state) {
  throughCon(state, scrollingLines(64 * 1024));
}
BENCHMARK(BM_ScrollingLines);

void BM_DrawOneGlyph(benchmark::State& state) {
  Screen screen;
  screen.con.cursorX = 20;
  screen.con.cursorY = 10;
  for (auto _ : state) {
    consoleDrawChar('A');
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawOneGlyph);

// The least a glyph can cost: its 128 bytes, 16 in each of 8 columns 480 bytes apart.
void BM_Write128GlyphBytes(benchmark::State& state) {
  Screen screen;
  u16* cell = screen.frame.data() + 160 * 240 + 232 - 80;
  u16 colour = 0;
  for (auto _ : state) {
    for (int k = 0; k < 8; ++k) std::fill_n(cell + k * 240, 8, colour);
    colour++;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Write128GlyphBytes);

// The same pair with each glyph in the next cell, row after row over the whole screen, as text
// is drawn: the cells' memory is no longer all in the nearest cache.
void BM_DrawGlyphsAcrossTheScreen(benchmark::State& state) {
  Screen screen;
  int cell = 0;
  for (auto _ : state) {
    screen.con.cursorX = cell % 50;
    screen.con.cursorY = cell / 50;
    consoleDrawChar('A' + cell % 26);
    benchmark::ClobberMemory();
    cell = cell == 50 * 30 - 1 ? 0 : cell + 1;
  }
}
BENCHMARK(BM_DrawGlyphsAcrossTheScreen);

void BM_Write128BytesAcrossTheScreen(benchmark::State& state) {
  Screen screen;
  int cell = 0;
  u16 colour = 0;
  for (auto _ : state) {
    u16* first = screen.frame.data() + (cell % 50) * 8 * 240 + 232 - 8 * (cell / 50);
    for (int k = 0; k < 8; ++k) std::fill_n(first + k * 240, 8, colour);
    colour++;
    benchmark::ClobberMemory();
    cell = cell == 50 * 30 - 1 ? 0 : cell + 1;
  }
}
BENCHMARK(BM_Write128BytesAcrossTheScreen);

// One glyph's share of a run: a row of 50 printable characters, the cursor put back to the
// row's start each time (so nothing wraps or scrolls).
void BM_GlyphInARun(benchmark::State& state) {
  Screen screen;
  const std::string row = plainText(50);
  for (auto _ : state) {
    screen.con.cursorX = 0;
    con_write(nullptr, 1, row.data(), row.size());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * row.size()));
}
BENCHMARK(BM_GlyphInARun);

void BM_ScrollOneRow(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    screen.con.cursorY = 29;
    newRow();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScrollOneRow);

// The bytes a scroll moves: 400 columns of 232 pixels, each column's run 16 bytes up.
void BM_MemmoveScrollBytes(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    for (int x = 0; x < 400; ++x) {
      u16* column = screen.frame.data() + x * 240;
      std::memmove(column + 8, column, 232 * sizeof(u16));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 400 * 232 * 2);
}
BENCHMARK(BM_MemmoveScrollBytes);

const std::string& mixedMegabyte() {
  static const std::string s = mixedStream(1 << 20);
  return s;
}

void BM_MixedMegabyteConWrite(benchmark::State& state) {
  throughCon(state, mixedMegabyte());
}
BENCHMARK(BM_MixedMegabyteConWrite)->Unit(benchmark::kMillisecond);

void throughLibvterm(benchmark::State& state, const std::string& bytes) {
  VTerm* vt = vterm_new(30, 50);
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);
  for (auto _ : state) vterm_input_write(vt, bytes.data(), bytes.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  vterm_free(vt);
}

void BM_MixedMegabyteLibvterm(benchmark::State& state) {
  throughLibvterm(state, mixedMegabyte());
}
BENCHMARK(BM_MixedMegabyteLibvterm)->Unit(benchmark::kMillisecond);

// The same comparison on a stream that never scrolls, where the console only draws cells.
void BM_TextWithSequencesLibvterm(benchmark::State& state) {
  throughLibvterm(state, escapedText(64 * 1024));
}
BENCHMARK(BM_TextWithSequencesLibvterm);

}  // namespace

BENCHMARK_MAIN();
