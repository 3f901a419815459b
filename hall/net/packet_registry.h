// The packets that scripts and the event queue hold, by handle. A handle is a non-zero integer naming a live
// packet; a handle that names none (0, stale, made up by a script) finds nothing instead of crashing the
// hall.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "hall/net/packet.h"

class PacketRegistry {
 public:
  static PacketRegistry& Instance();

  // Any thread (socket threads register received packets). 0 when the registry is full.
  std::int32_t Add(std::unique_ptr<CVXPacket> packet);
  // UI thread: the packet stays valid until the UI thread deletes it. Null for a handle of no live packet.
  CVXPacket* Find(std::int32_t handle);
  // UI thread. False when the handle names no live packet.
  bool Delete(std::int32_t handle);
  // UI thread, while no connection can register packets: deletes every packet; no handle of them finds one.
  void DeleteAll();
  std::size_t LiveCount();

 private:
  // A handle is the slot's generation above the slot number + 1, so a reused slot gets a new handle.
  static constexpr int kIndexBits = 20;
  static constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr std::uint32_t kMaxGeneration = (1u << (31 - kIndexBits)) - 1;

  struct Slot {
    std::unique_ptr<CVXPacket> packet;
    std::uint32_t generation = 1;
  };
  Slot* SlotOf(std::int32_t handle);

  std::mutex lock_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t live_ = 0;
};
