// Kernel objects. Handles and waiters hold them by shared_ptr, so an object lives as long as
// any handle names it or any thread still uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quill::sim {

class KThread;

enum class ObjectKind {
  Process,
  Thread,
  Event,
  Mutex,
  Semaphore,
  Timer,
  AddressArbiter,
  Session,
  SharedMemory
};

const char* objectKindName(ObjectKind kind);

class KObject : public std::enable_shared_from_this<KObject> {
 public:
  explicit KObject(ObjectKind kind) : kind_(kind) {}
  virtual ~KObject() = default;
  KObject(const KObject&) = delete;
  KObject& operator=(const KObject&) = delete;

  ObjectKind kind() const { return kind_; }

 private:
  ObjectKind kind_;
};

// An object a thread can wait on with svcWaitSynchronization(N).
class KSyncObject : public KObject {
 public:
  using KObject::KObject;

  // Whether a wait by `waiter` would be satisfied now (a mutex is, for its owner).
  virtual bool isSignalled(const KThread& waiter) const = 0;
  // Called when the object satisfies `waiter`'s wait; a one-shot event clears itself here,
  // a semaphore counts down, a mutex takes `waiter` as its owner.
  virtual void acquire(KThread& waiter) { (void)waiter; }

  std::vector<KThread*> waiters;
};

// Downcasts an object to the kind a kernel call needs, or null when it is another kind.
template <typename T>
std::shared_ptr<T> objectAs(const std::shared_ptr<KObject>& obj) {
  if (!obj || obj->kind() != T::kKind) return nullptr;
  return std::static_pointer_cast<T>(obj);
}

}  // namespace quill::sim
