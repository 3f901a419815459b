/*
 * Hands out integer handles for packets it owns, using a slot array, a list of freed slot indices
 * and a generation number per slot. Add fills a slot and composes the handle, SlotOf takes a
 * handle apart again, and deleting advances the generation so that old handles stop matching. One
 * mutex guards this state; SlotOf does not lock and expects its caller to hold it.
 */
#include "hall/net/packet_registry.h"

PacketRegistry& PacketRegistry::Instance() {
  // Never destroyed: socket threads may still register packets while the process exits.
  static PacketRegistry* const registry = new PacketRegistry;
  return *registry;
}

std::int32_t PacketRegistry::Add(std::unique_ptr<CVXPacket> packet) {
  if (!packet) return 0;
  std::lock_guard lock(lock_);
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    // The slot number, index + 1, must fit in 20 bits, so there are at most 1048575 slots.
    if (slots_.size() >= kIndexMask) return 0;
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.packet = std::move(packet);
  ++live_;
  // Slot 0 in generation 1 gives 1 << 20 | 1 = 1048577. The highest generation, 2047, ends at bit
  // 30, so the sign bit stays clear and handles are positive.
  return static_cast<std::int32_t>(slot.generation << kIndexBits | (index + 1));
}

PacketRegistry::Slot* PacketRegistry::SlotOf(std::int32_t handle) {
  if (handle <= 0) return nullptr;
  const std::uint32_t bits = static_cast<std::uint32_t>(handle);
  const std::uint32_t number = bits & kIndexMask;
  if (number == 0 || number > slots_.size()) return nullptr;
  Slot& slot = slots_[number - 1];
  return slot.packet && slot.generation == bits >> kIndexBits ? &slot : nullptr;
}

// The pointer is used after the lock is gone. An Add on another thread may move the slots, but
// that moves only the unique_ptr, not the packet.
CVXPacket* PacketRegistry::Find(std::int32_t handle) {
  std::lock_guard lock(lock_);
  Slot* slot = SlotOf(handle);
  return slot != nullptr ? slot->packet.get() : nullptr;
}

bool PacketRegistry::Delete(std::int32_t handle) {
  std::unique_ptr<CVXPacket> doomed;  // destroyed after the lock is released
  std::lock_guard lock(lock_);
  Slot* slot = SlotOf(handle);
  if (slot == nullptr) return false;
  doomed = std::move(slot->packet);
  // Wraps from 2047 to 1 and skips 0, so a small integer such as 1, whose generation bits are 0,
  // names no packet.
  slot->generation = slot->generation == kMaxGeneration ? 1 : slot->generation + 1;
  free_.push_back(static_cast<std::uint32_t>(slot - slots_.data()));
  --live_;
  return true;
}

void PacketRegistry::DeleteAll() {
  std::vector<std::unique_ptr<CVXPacket>> doomed;  // destroyed after the lock is released
  std::lock_guard lock(lock_);
  for (Slot& slot : slots_) {
    if (!slot.packet) continue;
    doomed.push_back(std::move(slot.packet));
    slot.generation = slot.generation == kMaxGeneration ? 1 : slot.generation + 1;
    free_.push_back(static_cast<std::uint32_t>(&slot - slots_.data()));
  }
  live_ = 0;
}

std::size_t PacketRegistry::LiveCount() {
  std::lock_guard lock(lock_);
  return live_;
}
