// A simulated thread. It runs only while it holds its core's run token; everything else about
// it (waiting, waking, ending) is kernel state guarded by the kernel lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/kernel/object.h"
#include "sim/kernel/run_token.h"

namespace quill::sim {

class KAddressArbiter;
class KMutex;

struct Wait {
  enum class Kind { None, Objects, Arbiter, Sleep };
  Kind kind = Kind::None;
  std::vector<std::shared_ptr<KSyncObject>> objects;
  bool all = false;
  std::shared_ptr<KAddressArbiter> arbiter;
  uintptr_t address = 0;
  uint64_t timer = 0;  // 0 when the wait has no time-out
  int32_t result = 0;
  int32_t index = -1;
};

class KThread final : public KSyncObject {
 public:
  static constexpr ObjectKind kKind = ObjectKind::Thread;
  enum class State { Ready, Running, Waiting, Dead };

  KThread(uint32_t id, int32_t priority, int core)
      : KSyncObject(kKind), id(id), priority(priority), core(core) {}

  bool isSignalled(const KThread&) const override { return state == State::Dead; }

  const uint32_t id;
  int32_t priority;  // changed only through Scheduler::setPriority
  const int core;
  uintptr_t entry = 0;
  uintptr_t arg = 0;
  uintptr_t stackTop = 0;
  uint32_t tls = 0;  // local storage page address
  State state = State::Ready;
  Wait wait;
  bool killed = false;  // the run is over: the thread leaves at its next chance
  // Its last wake came straight from a device (kernel_clock.cpp): its runs are no progress
  // until it does more than synchronise.
  bool deviceWoken = false;
  // Kernel calls it has made (counted at each call's end) and, on the host, the CPU-time
  // clock of the host thread that runs it: the clock thread lets time pass by the CPU time a
  // thread spends in app code between calls (kernel_clock.cpp).
  uint64_t calls = 0;
  std::optional<clockid_t> cpuClock;
  uint64_t spinSeenCalls = ~uint64_t{0};
  uint64_t spinCpuBaseNs = 0;
  // How long it has made nothing but calls on invalid handles: since this tick, this many.
  uint64_t failingSince = 0;
  uint64_t failingCalls = 0;
  // The mutexes it holds: the kernel releases them when it ends (svc/mutex.cpp).
  std::vector<std::shared_ptr<KMutex>> heldMutexes;
  RunToken token;
  std::shared_ptr<void> backend;  // what the thread backend keeps for it

  std::string describeWait() const;
};

}  // namespace quill::sim
