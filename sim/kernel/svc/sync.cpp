// Events and waits: svcCreateEvent, svcSignalEvent, svcClearEvent, svcWaitSynchronization1,
// svcWaitSynchronizationN (on threads, events, mutexes, semaphores and timers).
#include "sim/kernel/event.h"
#include "sim/kernel/kernel_call.h"

namespace quill::sim {

namespace {
constexpr int32_t kMaxWaitHandles = 64;

// Reinterprets the register pair as signed, so all bits set becomes -1.
int64_t timeoutOf(uint64_t raw) {
  return static_cast<int64_t>(raw);
}

// Narrows an object to one that can be waited on. The kind is checked first because the static
// cast checks nothing itself; null covers both a bad handle and an unwaitable kind, such as a
// session, so callers report either as an invalid handle.
std::shared_ptr<KSyncObject> asSync(const std::shared_ptr<KObject>& obj) {
  if (!obj) return nullptr;
  switch (obj->kind()) {
    case ObjectKind::Thread:
    case ObjectKind::Event:
    case ObjectKind::Mutex:
    case ObjectKind::Semaphore:
    case ObjectKind::Timer:
      return std::static_pointer_cast<KSyncObject>(obj);
    default:
      return nullptr;
  }
}
}  // namespace

SvcOutcome Kernel::svcCreateEvent(Call& c) {
  const uint32_t type = c.regs.word(1);
  // Checked before the cast, so a KEvent never holds a reset type beyond Pulse.
  if (type > static_cast<uint32_t>(ResetType::Pulse)) return fail(c, rc::kInvalidEnumValue);
  addHandle(c, std::make_shared<KEvent>(static_cast<ResetType>(type)), 1);
  return SvcOutcome::Continue;
}

SvcOutcome Kernel::svcSignalEvent(Call& c) {
  auto ev = lookupAs<KEvent>(c.self, c.regs.word(0));
  if (!ev) return fail(c, rc::kInvalidHandle);
  signalEventLocked(*ev);
  return fail(c, rc::kSuccess);
}

// The event must be set before signalled() looks for waiters it can satisfy. A pulse is cleared
// straight afterwards, so a thread that starts waiting later does not see it.
void Kernel::signalEventLocked(KEvent& event) {
  event.set(true);
  signalled(event);
  if (event.type() == ResetType::Pulse) event.set(false);
}

SvcOutcome Kernel::svcClearEvent(Call& c) {
  auto ev = lookupAs<KEvent>(c.self, c.regs.word(0));
  if (!ev) return fail(c, rc::kInvalidHandle);
  ev->set(false);
  return fail(c, rc::kSuccess);
}

SvcOutcome Kernel::svcWaitSynchronization1(Call& c) {
  auto obj = asSync(lookup(c.self, c.regs.word(0)));
  if (!obj) return fail(c, rc::kInvalidHandle);
  return waitOn(c, {obj}, false, timeoutOf(c.regs.pair(2, 3)));
}

SvcOutcome Kernel::svcWaitSynchronizationN(Call& c) {
  const uintptr_t handles = c.regs.r[1];
  const int32_t count = c.regs.sword(2);
  const bool all = c.regs.word(3) != 0;
  // The time-out is split between r0 and r4, because r1 to r3 carry the list, the count and the
  // wait-for-all flag.
  const int64_t timeout = timeoutOf(c.regs.pair(0, 4));
  // Must come before the vector is sized, where a negative count would turn into an enormous one.
  if (count < 0 || count > kMaxWaitHandles) return fail(c, rc::kOutOfRange);
  std::vector<uint32_t> words(static_cast<size_t>(count));
  // An empty list reads no memory, so its pointer may be anything.
  if (count > 0 && !process_->memory.guest().read({handles}, words.data(), words.size() * 4))
    return badAddress(c, handles, words.size() * 4, "handle list");
  std::vector<std::shared_ptr<KSyncObject>> objects;
  for (uint32_t h : words) {
    auto obj = asSync(lookup(c.self, h));
    // One bad handle fails the whole call before waitOn() runs, so no object has been acquired by
    // then.
    if (!obj) return fail(c, rc::kInvalidHandle);
    objects.push_back(std::move(obj));
  }
  return waitOn(c, std::move(objects), all, timeout);
}

}  // namespace quill::sim
