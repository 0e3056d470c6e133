// Running one simulated process from start to end: the options every front end shares, and
// what the run reports back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/hw/system_status.h"
#include "sim/kernel/process_memory.h"
#include "sim/kernel/run_status.h"

namespace quill::sim {

struct Hardware;

enum class Model { Old, New };

struct RunOptions {
  // Loader: a filled parameter block (default) or a plain process.
  bool plain = false;
  uint32_t heapSize = 0x01800000;
  uint32_t linearHeapSize = 0x02000000;
  uint32_t appId = 0x300;
  uint32_t runFlags = 0;
  std::vector<std::string> args;
  // Names put in the loader's service list, each with a handle the loader opened for the
  // process (a kernel event stands in for the session).
  std::vector<std::string> handOver;

  Model model = Model::Old;
  // Where the system's state starts. Its model code is the configuration's answer alone; the
  // front end's --model sets it together with `model`.
  SystemSettings system;
  bool realtime = false;
  uint64_t seed = 0;
  // Bytes of the application region that the executable itself takes; counted as in use.
  uint32_t imageBytes = 0x00100000;

  // When set, one line per kernel call and per note, "T=<tick> th=<id> ...".
  FILE* trace = nullptr;
  // When set, every kernel call made by the process, in order, without times.
  std::vector<std::string>* kernelLog = nullptr;
  // Debug strings (svcOutputDebugString) go here when set, else to the simulator's stderr.
  std::vector<std::string>* debugOutput = nullptr;
  // An address outside the process's memory ends the run (status 4); tests of the error
  // results themselves may keep the run going.
  bool endOnBadAddress = true;
  // Service names the service manager refuses.
  std::vector<std::string> refuse;
  // The SD card's contents: this host folder, or when empty a new empty one made for the run
  // and removed at its end. The card's capacity in bytes.
  std::string sdmcDir;
  uint64_t sdmcSize = uint64_t{1} << 30;
  // Files put on the card before the process starts ("sdmc:/3ds/app.hbx" and its bytes), as
  // a loader finds the app it starts there (app_file.h).
  struct CardFile {
    std::string path;
    std::vector<uint8_t> bytes;
    // When not zero, a file already there is replaced only if its first `sameStart` bytes are
    // these bytes' own: a stand-in replaces the stand-in an earlier run left, never a file of
    // the user's.
    size_t sameStart = 0;
  };
  std::vector<CardFile> cardFiles;
  // A run that ends normally with handles the process opened still open fails (kLeak). The
  // handles are named in the trace either way.
  bool failOnLeak = false;
  // Called once the run's devices exist, before the process starts: a front end hooks its
  // timeline into the vertical blank here, and keeps the display to look at the screens. The
  // devices live until runProcess returns.
  std::function<void(Hardware&)> attachHardware;
  // Whether the front end still has events to deliver (its script): while it does, threads
  // waiting for them are not deadlocked. Called with the kernel lock held.
  std::function<bool()> eventsPending;
  // Seconds of the run's clock (virtual time, or real time with `realtime`) after which a run
  // still going ends with kTimedOut.
  std::optional<double> timeoutSeconds;
  // Called once the run is over and its threads are gone, before the devices go: a front end
  // takes its last look at the screens here.
  std::function<void(Hardware&)> runEnded;
};

struct RunResult {
  int status = kEnded;
  std::string message;  // why the run ended, one line (the deadlock report may span more)
  // What the app returned from main or passed to exit, when it left that way.
  std::optional<int> exitCode;
};

// The memory regions of each console model: 64 MiB for applications on the old one, 124 MiB
// on the new.
RegionSizes regionSizes(Model model);

// Boots the simulator, loads the process whose runtime is linked into this executable, runs
// it to its end and tears everything down again, so another run may follow in the same host
// process.
RunResult runProcess(const RunOptions& options);

}  // namespace quill::sim
