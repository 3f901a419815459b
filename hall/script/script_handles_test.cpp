/*
 * Checks that scripts' memory blocks and files can be reached only through live ids, and that
 * wrong sizes, stale ids and excess opens are refused. Both registries are process-wide, so each
 * test gives back what it took.
 */
#include "hall/script/script_handles.h"

#include <gtest/gtest.h>

#include "libs/2dengine/allocator.h"
#include "platform/test_folder.h"

namespace {

TEST(ScriptBuffersTest, OnlyLiveIdsOfTheRightSizeAreFreed) {
  ScriptBuffers& buffers = ScriptBuffers::Instance();
  // The allocator is shared with the rest of the process, so the test compares against this count
  // instead of zero.
  const std::size_t engineBlocks = CVXAllocator::GetSingletonPtr()->LiveBlocks();
  const auto id = buffers.Allocate(64);
  ASSERT_TRUE(id);
  EXPECT_FALSE(buffers.Allocate(0));
  EXPECT_FALSE(buffers.Allocate(-5));
  EXPECT_FALSE(buffers.Allocate(static_cast<std::int64_t>(CVXAllocator::kMaxBlock) + 1));
  EXPECT_FALSE(buffers.Free(*id, 65)) << "another size";
  EXPECT_FALSE(buffers.Free(*id + 1000, 64)) << "a made-up id";
  EXPECT_TRUE(buffers.Free(*id, 64));
  EXPECT_FALSE(buffers.Free(*id, 64)) << "freed twice";
  EXPECT_EQ(CVXAllocator::GetSingletonPtr()->LiveBlocks(), engineBlocks);
  const auto next = buffers.Allocate(8);
  EXPECT_NE(next, id) << "ids are not handed out twice";
  ASSERT_TRUE(next);
  EXPECT_TRUE(buffers.Free(*next, 8));  // nothing is left behind for the leak check
}

TEST(ScriptFilesTest, WritesAndReadsThroughIdsOnly) {
  platform::testing::TempFolder folder;
  ScriptFiles& files = ScriptFiles::Instance();
  const auto path = folder.path() / "data.bin";
  const std::int32_t out = files.Open(path, true);
  ASSERT_GT(out, 0);
  // A negative number shows that the sign survives the trip through four bytes.
  EXPECT_EQ(files.WriteInt(out, -2), 4);
  EXPECT_EQ(files.WriteString(out, "ab"), 3);
  EXPECT_EQ(files.Open(path, true), ScriptFiles::kNoFile) << "a file open for writing is not shared";
  EXPECT_TRUE(files.Close(out));
  EXPECT_EQ(files.WriteInt(out, 1), 0) << "a closed file";
  EXPECT_FALSE(files.Close(out));

  const std::int32_t in = files.Open(path, false);
  ASSERT_GT(in, 0);
  EXPECT_EQ(files.ReadInt(in), -2);
  EXPECT_EQ(files.ReadString(in, 0), "");
  // The terminating zero counts as a byte of the file and is returned with the text. With the 4
  // bytes of the integer, all 7 bytes are now read.
  EXPECT_EQ(files.ReadString(in, 3), std::string("ab\0", 3));
  EXPECT_EQ(files.ReadInt(in), 0) << "nothing left";
  for (const std::int32_t bad : {ScriptFiles::kNoFile, 0, 1 << 30}) {
    EXPECT_EQ(files.WriteString(bad, "x"), 0);
    EXPECT_EQ(files.ReadString(bad, 4), "");
  }
  files.Close(in);
  EXPECT_EQ(files.Open(folder.path() / "missing", false), ScriptFiles::kNoFile);

  std::vector<std::int32_t> open;
  // Of the 67 attempts the last three get kNoFile; this relies on no file being open beforehand.
  for (std::size_t i = 0; i < ScriptFiles::kMaxOpen + 3; ++i) open.push_back(files.Open(path, false));
  EXPECT_EQ(files.OpenCount(), ScriptFiles::kMaxOpen) << "a script cannot take every descriptor";
  files.CloseAll();
}

}  // namespace
