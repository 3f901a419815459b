/*
 * Checks that a handle finds its own packet until it is deleted and nothing afterwards, and that
 * handles stay distinct when several threads add at once. The registry is one object for the
 * process, so counts are compared with a starting value. Each test deletes the packets it added.
 */
#include "hall/net/packet_registry.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(PacketRegistryTest, AHandleNamesOnlyItsOwnLivePacket) {
  PacketRegistry& registry = PacketRegistry::Instance();
  const std::size_t before = registry.LiveCount();
  const std::int32_t first = registry.Add(std::make_unique<CVXPacket>(11, 0));
  ASSERT_GT(first, 0);
  ASSERT_NE(registry.Find(first), nullptr);
  EXPECT_EQ(registry.Find(first)->Command(), 11);
  EXPECT_EQ(registry.LiveCount(), before + 1);

  EXPECT_TRUE(registry.Delete(first));
  EXPECT_EQ(registry.Find(first), nullptr);
  EXPECT_FALSE(registry.Delete(first)) << "a second delete of the same handle does nothing";

  // The freed slot is reused under a new handle; the old one still finds nothing.
  const std::int32_t second = registry.Add(std::make_unique<CVXPacket>(12, 0));
  // Delete puts the slot index at the back of the free list and Add takes from the back, so the
  // slot is the same and only the generation part of the handle differs.
  EXPECT_NE(second, first);
  EXPECT_EQ(registry.Find(first), nullptr);
  EXPECT_EQ(registry.Find(second)->Command(), 12);
  EXPECT_TRUE(registry.Delete(second));
  EXPECT_EQ(registry.LiveCount(), before);

  // 0 and the negative numbers are refused by their sign, 1 has generation 0, which no slot
  // carries, and 0x7FFFFFFF asks for slot number 1048575.
  for (std::int32_t made_up : {0, -1, 1, 0x7FFFFFFF, second + 1, INT32_MIN}) {
    EXPECT_EQ(registry.Find(made_up), nullptr) << made_up;
    EXPECT_FALSE(registry.Delete(made_up)) << made_up;
  }
  EXPECT_EQ(registry.Add(nullptr), 0);
}

TEST(PacketRegistryTest, ThreadsRegisterPacketsUnderDistinctHandles) {
  PacketRegistry& registry = PacketRegistry::Instance();
  constexpr int kThreads = 4, kPerThread = 2000;
  std::vector<std::vector<std::int32_t>> handles(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. Each thread appends only to its
    // own inner vector, so the test needs no lock.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        handles[t].push_back(registry.Add(std::make_unique<CVXPacket>(t, 0)));
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::int32_t> distinct;
  for (int t = 0; t < kThreads; ++t) {
    for (std::int32_t handle : handles[t]) {
      // A wrong command here would mean that two threads had mixed up a slot.
      ASSERT_EQ(registry.Find(handle)->Command(), t);
      distinct.insert(handle);
    }
  }
  // A handle given out twice would make the set smaller than 4 * 2000 = 8000.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kPerThread));
  for (std::int32_t handle : distinct) EXPECT_TRUE(registry.Delete(handle));
}

}  // namespace
