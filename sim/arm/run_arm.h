// Running a console executable: the loader maps its segments into the simulated process with
// their permissions, fills its parameter block and calls its entry on the main thread, and
// every thread of the process runs on the machine (machine.h) against the same kernel and
// services as the host build.
#pragma once

#include "sim/arm/elf_image.h"
#include "sim/arm/machine.h"
#include "sim/loader/run.h"

namespace quill::sim::arm {

// The loader's stack, at the top of the loader's page (the lists take the rest).
constexpr uint32_t kLoaderStackSize = 0x4000;

// Runs the process to its end and tears everything down, so another run may follow. When
// `stats` is set, it receives what the machine executed. With `debuggerPort`, the process waits
// before its first instruction for a GDB client on 127.0.0.1 at that port (0: any free port),
// and runs under it (gdb/session.h).
RunResult runArmProcess(const ElfImage& image, const RunOptions& options,
                        ArmRunStats* stats = nullptr,
                        std::optional<uint16_t> debuggerPort = std::nullopt);

}  // namespace quill::sim::arm
