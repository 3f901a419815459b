/*
 * Checks the buffer from both sides: a pooled one written in place and sized with Use, and a local
 * one filled by AddData. The first test gives its buffer back and allocates again to see that
 * nothing of the old message shows; the second compares the contents with a plain vector built
 * alongside.
 */
#include "libs/commlib/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace commlib {
namespace {

TEST(BufferTest, HandBuiltMessageFitsAndUseSetsTheLength) {
  Buffer* buffer = BufferAllocator::GetInstance().Allocate(0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetUsed(), 0u);
  std::uint8_t* at = buffer->GetWriteBufferPtr(0);
  for (std::size_t i = 0; i < 177; ++i) EXPECT_EQ(at[i], 0) << "fresh buffers are zero";
  std::memset(at, 0x42, 177);
  buffer->Use(177);
  EXPECT_EQ(buffer->GetUsed(), 177u);
  EXPECT_EQ(buffer->GetReadBufferPtr(176)[0], 0x42);
  buffer->Release();

  // A buffer from the pool comes back empty and zeroed, whatever the last user left in it.
  Buffer* again = BufferAllocator::GetInstance().Allocate(0);
  EXPECT_EQ(again->GetUsed(), 0u);
  EXPECT_EQ(again->GetWriteBufferPtr(0)[10], 0);
  again->Release();
}

TEST(BufferTest, AddDataGrowsAndKeepsEverything) {
  Buffer buffer;
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 5000; ++i) {
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0xEE};
    buffer.AddData(bytes, sizeof bytes);
    expected.insert(expected.end(), bytes, bytes + 3);
  }
  ASSERT_EQ(buffer.GetUsed(), expected.size());
  EXPECT_EQ(std::memcmp(buffer.GetReadBufferPtr(0), expected.data(), expected.size()), 0);
  // The appends leave 24576 bytes of storage (3 doubled 13 times) for 15000 used, so offset 40000
  // makes it grow to 40001.
  EXPECT_NE(buffer.GetWriteBufferPtr(40000), nullptr);
  EXPECT_EQ(buffer.GetReadBufferPtr(1u << 30), nullptr);
  buffer.Release();  // not pooled: nothing happens
  EXPECT_EQ(buffer.GetUsed(), expected.size());
}

}  // namespace
}  // namespace commlib
