#include "sim/services/temporary_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "sim/services/card_tree.h"

namespace quill::sim {

namespace {

// The signals whose default action ends the process, and that come from outside it.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSlots = 8;

// A folder the handler removes: its descriptor (owned by whoever takes it out of the slot, the
// handler or TemporaryFolder::remove, so one of them alone removes it) and its path.
struct Slot {
  std::atomic<int> fd{-1};
  char path[PATH_MAX];
};

Slot gSlots[kSlots];
struct sigaction gPrevious[NSIG];

int removeFolder(int fd, const char* path) {
  // Another thread of the run may still be adding to the folder: a few tries.
  int error = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    error = removeTree(fd);
    if (error == 0 && ::rmdir(path) == 0) break;
    if (error == 0) error = errno;
  }
  ::close(fd);
  return error;
}

void onEndingSignal(int sig) {
  const int saved = errno;
  for (Slot& slot : gSlots) {
    const int fd = slot.fd.exchange(-1);
    if (fd >= 0) removeFolder(fd, slot.path);
  }
  errno = saved;
  // The signal's own effect now: the action there was before, which ends the process.
  ::sigaction(sig, &gPrevious[sig], nullptr);
  ::raise(sig);
}

void install() {
  for (const int sig : kEndingSignals) {
    struct sigaction before;
    if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) continue;
    struct sigaction handler = {};
    handler.sa_handler = onEndingSignal;
    handler.sa_flags = SA_NODEFER;
    sigfillset(&handler.sa_mask);
    sigdelset(&handler.sa_mask, sig);
    ::sigaction(sig, &handler, &gPrevious[sig]);
  }
}

}  // namespace

TemporaryFolder::TemporaryFolder(const std::string& path) : path_(path) {
  static std::once_flag once;
  std::call_once(once, install);
  if (path.size() >= PATH_MAX) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  static std::mutex claiming;
  std::lock_guard lock(claiming);
  for (int i = 0; i < kSlots; ++i) {
    if (gSlots[i].fd.load() != -1) continue;
    // The path is written before the descriptor is: the handler reads a slot only with one.
    ::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].fd.store(fd);
    slot_ = i;
    return;
  }
  ::close(fd);
}

int TemporaryFolder::remove() {
  if (removed_) return 0;
  removed_ = true;
  int fd = -1;
  if (slot_ >= 0) {
    fd = gSlots[slot_].fd.exchange(-1);
    if (fd < 0) return 0;  // the signal's handler has it
  } else {
    fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
  }
  return removeFolder(fd, path_.c_str());
}

}  // namespace quill::sim
