// The GPU's transfer engines, as the GPU service runs the commands a process queues in its
// shared memory (the queue's layout and the commands' words are in include/3ds/gpu/gx.h):
// DMA, memory fill, display transfer, texture copy and cache flush. Each command is checked
// whole before it touches memory: every buffer must lie in the process's memory with the right
// permission, and nothing is written when one does not.
//
// Pixels of a display transfer go through 8-bit RGBA: each input pixel is decoded from its
// format (the framebuffer formats' layouts, sim/hw/display.h), a downscaled pixel is the
// rounded-down mean of its two or four inputs, and the output format keeps the high bits of
// each channel. A format without alpha reads as opaque.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/kernel/guest_memory.h"

namespace quill::sim::gx {

// Interrupt numbers, as the relay queue carries them.
constexpr uint8_t kPsc0 = 0, kPsc1 = 1, kPpf = 4, kDma = 6;

struct Outcome {
  const char* name = "?";           // the command's name, for the trace
  int32_t result = 0;               // 0, or the console's error
  std::string why;                  // why it was refused
  std::vector<uint8_t> interrupts;  // raised when it finished, in order
};

// Runs one queued command (its eight words, id in the low byte of word 0) on `memory`.
Outcome run(const GuestMemory& memory, const uint32_t (&words)[8]);

// Where pixel (x, y) of an image `width` pixels wide lies, in pixels from its start: line
// after line when linear; in 8x8 tiles, line after line of tiles, each tile in Z order, when
// tiled. `width` must be a multiple of 8 when tiled.
size_t pixelIndex(bool tiled, uint32_t width, uint32_t x, uint32_t y);

}  // namespace quill::sim::gx
