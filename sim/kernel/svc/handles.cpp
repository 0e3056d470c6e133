// svcCloseHandle and svcDuplicateHandle, and the handle lookups every other call uses.
#include "sim/kernel/kernel_call.h"

namespace quill::sim {

// The two pseudo-handles are answered before the table is asked, so duplicating "current thread"
// yields an ordinary handle that keeps naming that thread whoever uses it.
std::shared_ptr<KObject> Kernel::lookup(KThread& self, uint32_t handle) {
  if (handle == kCurrentProcessHandle) return process_;
  if (handle == kCurrentThreadHandle) return self.shared_from_this();
  return process_->handles.get(handle);
}

// Sets the result register on both paths, so callers return Continue without fail(). The output
// register is written only on success.
bool Kernel::addHandle(Call& c, std::shared_ptr<KObject> obj, int outRegister) {
  const uint32_t handle = process_->handles.add(std::move(obj));
  if (!handle) {
    c.regs.setResult(rc::kOutOfHandles);
    return false;
  }
  c.regs.set(outRegister, handle);
  c.regs.setResult(rc::kSuccess);
  return true;
}

SvcOutcome Kernel::svcCloseHandle(Call& c) {
  return fail(c, process_->handles.close(c.regs.word(0)) ? rc::kSuccess : rc::kInvalidHandle);
}

SvcOutcome Kernel::svcDuplicateHandle(Call& c) {
  auto obj = lookup(c.self, c.regs.word(1));
  if (!obj) return fail(c, rc::kInvalidHandle);
  addHandle(c, std::move(obj), 1);
  return SvcOutcome::Continue;
}

}  // namespace quill::sim
