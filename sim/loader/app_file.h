// The app's own file on the SD card, where the console's homebrew loader leaves it
// (sdmc:/3ds/NAME.hbx) and where the runtime's romfsInit reads its RomFS from.
//
// A .hbx is put there as it is. An executable of either build that carries a RomFS image
// (section .quill.romfs, attached by quillrt_add_app) gets a stand-in there: a .hbx header
// with no segments and the image at its RomFS offset, which is all the runtime reads of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/loader/run.h"

namespace quill::sim {

// "sdmc:/3ds/NAME.hbx" for the executable at `path` (NAME is its name without extension).
std::string cardPathOf(const std::string& path);

// The RomFS image attached to the ELF file at `path` (32 or 64 bits), or nothing.
std::vector<uint8_t> attachedRomfs(const std::string& path);

// Adds the stand-in for the executable at `path` to the files the run puts on the card, when
// the executable carries a RomFS image.
void placeAttachedRomfs(const std::string& path, RunOptions& options);

}  // namespace quill::sim
