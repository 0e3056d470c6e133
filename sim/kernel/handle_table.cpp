/*
 * Hands out handles for shared objects and finds the objects again. add() fills the lowest free
 * slot and raises its generation; get() and close() go through slotOf(), which compares the
 * handle's generation with the slot's.
 */
#include "sim/kernel/handle_table.h"

namespace quill::sim {

namespace {
constexpr uint32_t kSlotBits = 15;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
}  // namespace

uint32_t HandleTable::add(std::shared_ptr<KObject> obj) {
  size_t i = 0;
  while (i < slots_.size() && slots_[i].obj) ++i;
  if (i == kCapacity) return 0;
  if (i == slots_.size()) slots_.emplace_back();
  Slot& s = slots_[i];
  s.obj = std::move(obj);
  s.generation = (s.generation + 1) & 0x7FFF;
  // Generations run from 1 to 0x7FFF; skipping 0 keeps slot 0 from giving handle 0. The first
  // handle of a new table is 1 << 15 = 0x8000.
  if (s.generation == 0) s.generation = 1;
  return (s.generation << kSlotBits) | static_cast<uint32_t>(i);
}

size_t HandleTable::available() const {
  size_t used = 0;
  for (const Slot& s : slots_) used += s.obj ? 1 : 0;
  return kCapacity - used;
}

const HandleTable::Slot* HandleTable::slotOf(uint32_t handle) const {
  const uint32_t i = handle & kSlotMask;
  if (i >= slots_.size()) return nullptr;
  const Slot& s = slots_[i];
  if (!s.obj || s.generation != (handle >> kSlotBits)) return nullptr;
  return &s;
}

std::shared_ptr<KObject> HandleTable::get(uint32_t handle) const {
  const Slot* s = slotOf(handle);
  return s ? s->obj : nullptr;
}

std::vector<uint32_t> HandleTable::open() const {
  std::vector<uint32_t> handles;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].obj)
      handles.push_back((slots_[i].generation << kSlotBits) | static_cast<uint32_t>(i));
  }
  return handles;
}

bool HandleTable::close(uint32_t handle) {
  const Slot* s = slotOf(handle);
  if (!s) return false;
  // The generation stays, so the next add() to this slot issues a different handle.
  const_cast<Slot*>(s)->obj.reset();
  return true;
}

}  // namespace quill::sim
