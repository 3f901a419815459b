/*
 * Exercises the block allocator: zeroed memory, refused frees, range checks inside one block, and
 * the limits on one request and on all live blocks together. Most tests share the process-wide
 * singleton, so they compare with its state at the start and give back what they took. The test of
 * the total also builds an allocator of its own with a small limit.
 */
#include "libs/2dengine/allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(AllocatorTest, HandsOutZeroedBlocksAndFreesOnlyWhatItGave) {
  CVXAllocator& allocator = *CVXAllocator::GetSingletonPtr();
  // Other code in the process may hold blocks of the singleton, so the end is compared with this
  // count and not with zero.
  const std::size_t before = allocator.LiveBlocks();
  auto* block = static_cast<std::uint8_t*>(allocator.Allocate(64));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0);
  EXPECT_TRUE(allocator.Contains(block, 64));
  EXPECT_TRUE(allocator.Contains(block + 60, 4));
  EXPECT_FALSE(allocator.Contains(block + 60, 5));
  int local = 0;
  EXPECT_FALSE(allocator.Contains(&local, 1));

  EXPECT_FALSE(allocator.Free(block, 32));  // wrong size
  // The 63 bytes do lie inside the block, but a free needs the exact start address.
  EXPECT_FALSE(allocator.Free(block + 1, 63));
  EXPECT_FALSE(allocator.Free(&local, sizeof local));
  EXPECT_TRUE(allocator.Free(block, 64));
  EXPECT_FALSE(allocator.Free(block, 64));  // twice
  EXPECT_EQ(allocator.LiveBlocks(), before);
}

TEST(AllocatorTest, ContainsLooksOnlyInsideOneBlock) {
  CVXAllocator& allocator = *CVXAllocator::GetSingletonPtr();
  std::uint8_t* blocks[8];
  for (auto& block : blocks) block = static_cast<std::uint8_t*>(allocator.Allocate(16));
  for (std::uint8_t* block : blocks) {
    EXPECT_TRUE(allocator.Contains(block, 16));
    EXPECT_TRUE(allocator.Contains(block + 15, 1));
    // Bytes 8 to 23 are asked for while the block ends after byte 15; a neighbouring live block
    // must not make up the rest.
    EXPECT_FALSE(allocator.Contains(block + 8, 16));  // runs past its end, whatever lies there
    EXPECT_FALSE(allocator.Contains(block - 1, 2));   // starts before it
  }
  for (std::uint8_t* block : blocks) ASSERT_TRUE(allocator.Free(block, 16));
  EXPECT_FALSE(allocator.Contains(blocks[0], 1));
}

TEST(AllocatorTest, RefusesEmptyAndOversizedRequests) {
  CVXAllocator& allocator = *CVXAllocator::GetSingletonPtr();
  EXPECT_EQ(allocator.Allocate(0), nullptr);
  EXPECT_EQ(allocator.Allocate(CVXAllocator::kMaxBlock + 1), nullptr);
  EXPECT_EQ(allocator.Allocate(SIZE_MAX), nullptr);
}

TEST(AllocatorTest, LiveBlocksTogetherStayWithinTheTotal) {
  CVXAllocator allocator(3 * CVXAllocator::kMaxBlock);
  std::vector<void*> blocks;
  for (void* block = allocator.Allocate(CVXAllocator::kMaxBlock); block != nullptr;
       block = allocator.Allocate(CVXAllocator::kMaxBlock)) {
    blocks.push_back(block);
    // Stops the loop at a fourth block, should the total not be enforced.
    ASSERT_LE(blocks.size(), 3u);
  }
  EXPECT_EQ(blocks.size(), 3u);
  EXPECT_EQ(allocator.LiveBytes(), 3 * CVXAllocator::kMaxBlock);
  ASSERT_TRUE(allocator.Free(blocks.back(), CVXAllocator::kMaxBlock));
  blocks.back() = allocator.Allocate(CVXAllocator::kMaxBlock);  // what is freed may be asked for again
  EXPECT_NE(blocks.back(), nullptr);
  for (void* block : blocks) EXPECT_TRUE(allocator.Free(block, CVXAllocator::kMaxBlock));
  EXPECT_EQ(allocator.LiveBytes(), 0u);
  // The singleton has the build's script memory ceiling.
  std::vector<void*> many;
  CVXAllocator& shared = *CVXAllocator::GetSingletonPtr();
  const std::size_t before = shared.LiveBytes();
  while (void* block = shared.Allocate(CVXAllocator::kMaxBlock)) many.push_back(block);
  EXPECT_LE(shared.LiveBytes(), vx::settings::kScriptMemoryLimitBytes);
  // The loop ends when another block is refused; if the total refused it, less than one block's
  // room was left.
  EXPECT_GT(shared.LiveBytes() + CVXAllocator::kMaxBlock, vx::settings::kScriptMemoryLimitBytes - before);
  // The singleton outlives this test, so blocks kept here would use up the total for later ones.
  for (void* block : many) EXPECT_TRUE(shared.Free(block, CVXAllocator::kMaxBlock));
}

}  // namespace
