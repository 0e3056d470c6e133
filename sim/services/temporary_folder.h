// The temporary card folders of the process (a run without --sdmc), removed when a signal from
// outside ends the process (Ctrl-C, a time limit's SIGTERM, a closed terminal's SIGHUP) as they
// are at the run's normal end.
//
// The removal happens in the signal handler: it walks the folder with card_tree.h's walks, which
// take no heap memory, and then lets the signal end the process as it would have. A signal the
// process is set to ignore stays ignored, and signals the app raises itself are the app's
// crashes (sim/host/guest_signals.cpp), which end the run normally, folder removal included.
#pragma once

#include <string>

namespace quill::sim {

class TemporaryFolder {
 public:
  // Watches over the folder at `path`, an empty directory this process made.
  explicit TemporaryFolder(const std::string& path);
  // Removes the folder and everything in it, unless a signal's handler is doing so: 0, or the
  // host's error (an errno value) that left it behind.
  int remove();
  ~TemporaryFolder() { remove(); }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

 private:
  int slot_ = -1;  // in the table the signal handler reads; -1 when it has none
  std::string path_;
  bool removed_ = false;
};

}  // namespace quill::sim
