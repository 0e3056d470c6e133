// What quill-run starts: a console executable, as an ELF or as a .hbx. A .hbx starts as the
// console's homebrew loader starts it: its segments placed and relocated, the file itself put
// on the SD card at sdmc:/3ds/NAME.hbx, and that path handed to the app as its first argument.
// An ELF that carries a RomFS gets its stand-in on the card (sim/loader/app_file.h).
//
// The environment variable QUILL_TEST_HBX_LAYOUT places a .hbx's segments elsewhere than the
// console's loader does, for the tests that show its relocations complete: "gap" leaves a page
// free after each segment, "higher" puts the whole image a page higher.
#pragma once

#include <optional>
#include <string>

#include "sim/arm/elf_image.h"
#include "sim/loader/run.h"

namespace quill::sim::arm {

struct StartedApp {
  ElfImage image;
  std::string firstArgument;  // the app's own path, as its loader names it
  std::vector<RunOptions::CardFile> cardFiles;
};

std::optional<StartedApp> loadApp(const std::string& path, std::string& error);

// `quill-run --info APP.hbx`: the title, author, sizes and RomFS files, to standard output;
// 0, or 1 with the reason on standard error.
int printHomebrewInfo(const std::string& path);

}  // namespace quill::sim::arm
