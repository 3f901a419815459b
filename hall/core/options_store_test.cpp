/*
 * Checks the options layout byte by byte, the reading of short, zero and overlong input, and
 * loading and saving on real files in temporary folders. Changed() supplies values that differ
 * from the defaults, so a field lost on the way shows as a mismatch. The last test uses the
 * process-wide record and must set the application folder first, since that decides where info.db
 * lies.
 */
#include "hall/core/options_store.h"

#include <gtest/gtest.h>

#include "hall/core/store_file.h"
#include "platform/little_endian.h"
#include "platform/paths.h"
#include "platform/test_folder.h"

namespace {

// The switches not set here stay 1 beside the zeros, so neighbours written in the wrong order,
// such as bTwo and bTwoUp, fail the byte checks.
core::OptionsRecord Changed() {
  core::OptionsRecord options;
  options.nWidth = 800;
  options.nHeight = 600;
  options.bBkSound = 0;
  options.bAni = 0;
  options.nSkin = 3;
  options.bTwoUp = 0;
  options.nEscape = -2;
  options.nWage = 5000;
  options.szPass = {u'p', u'a', u's', u's', u'\0'};
  return options;
}

TEST(OptionsStore, LayoutAndRoundTrip) {
  const std::array<std::uint8_t, 44> bytes = vxstore::SerializeOptions(Changed());
  EXPECT_EQ(platform::ReadU32(bytes.data()), 800u);
  EXPECT_EQ(platform::ReadU32(bytes.data() + 4), 600u);
  EXPECT_EQ(bytes[8], 0);   // bBkSound
  EXPECT_EQ(bytes[11], 0);  // bAni
  EXPECT_EQ(platform::ReadU32(bytes.data() + 12), 3u);
  EXPECT_EQ(bytes[18], 0);  // bTwoUp
  // nEscape is -2, stored in two's complement: 0x100000000 - 2 = 0xFFFFFFFE.
  EXPECT_EQ(platform::ReadU32(bytes.data() + 20), 0xFFFFFFFEu);
  EXPECT_EQ(platform::ReadU32(bytes.data() + 24), 5000u);
  EXPECT_EQ(platform::ReadU16(bytes.data() + 28), u'p');
  core::OptionsRecord read;
  vxstore::ParseOptions(bytes, read);
  EXPECT_EQ(read, Changed());
}

TEST(OptionsStore, ShortAndZeroRecords) {
  // The bytes 0x20, 0x03 give 0x0320 = 800. Four 0xFF bytes give -1, so the width falls back to
  // 1024 while the height of 5 stands. Of the 100 ones only the first 44 count.
  struct Case {
    std::vector<std::uint8_t> plain;
    std::int32_t width, height;
    std::uint8_t bkSound;
  } cases[] = {
      {std::vector<std::uint8_t>(44, 0), 1024, 724, 0},
      {{0x20, 0x03, 0, 0}, 800, 724, 0},                      // the rest counts as zero
      {{0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 1}, 1024, 5, 1},  // width -1
      {std::vector<std::uint8_t>(100, 1), 0x01010101, 0x01010101, 1},
  };
  for (const Case& c : cases) {
    // Starting from changed values shows that parsing replaces them: with all zeros, 800 by 600
    // must become 1024 by 724, not stay.
    core::OptionsRecord options = Changed();
    vxstore::ParseOptions(c.plain, options);
    EXPECT_EQ(options.nWidth, c.width);
    EXPECT_EQ(options.nHeight, c.height);
    EXPECT_EQ(options.bBkSound, c.bkSound);
    EXPECT_EQ(options.szPass[7], u'\0');
  }
}

TEST(OptionsStore, PasswordSlotKeepsSevenCharacters) {
  core::OptionsRecord options;
  options.szPass.fill(u'z');
  core::OptionsRecord read;
  vxstore::ParseOptions(vxstore::SerializeOptions(options), read);
  // Building the string from a bare pointer relies on the zero in the eighth unit; without it the
  // read would run past the array.
  EXPECT_EQ(std::u16string(read.szPass.data()), u"zzzzzzz");
}

TEST(OptionsStore, StoreOptionsNeedsAnOpenableStore) {
  platform::testing::TempFolder folder;
  const std::filesystem::path path = folder.path() / "info.db";
  core::OptionsRecord options = Changed();
  // The store does not exist yet: the load inside creates it empty and succeeds, after which the
  // options are written.
  ASSERT_TRUE(vxstore::StoreOptionsAt(path, options));
  EXPECT_EQ(options, Changed());
  core::OptionsRecord loaded;
  ASSERT_TRUE(vxstore::LoadOptionsFrom(path, loaded));
  EXPECT_EQ(loaded, Changed());

  // An empty store changes nothing; an unopenable one fails and writes nothing.
  std::filesystem::resize_file(path, 0);
  core::OptionsRecord untouched = Changed();
  ASSERT_TRUE(vxstore::LoadOptionsFrom(path, untouched));
  EXPECT_EQ(untouched, Changed());
  std::filesystem::create_directory(folder.path() / "dir.db");
  EXPECT_FALSE(vxstore::StoreOptionsAt(folder.path() / "dir.db", options));
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "dir.db"));
}

TEST(OptionsStore, ProcessRecordLivesInTheApplicationFolder) {
  platform::testing::TempFolder folder;
  platform::SetAppFolder(folder.path());
  Options() = Changed();
  ASSERT_TRUE(SaveOptions());
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "info.db"));
  // Reset between saving and loading, so that equal values can only have come from the file.
  Options() = core::OptionsRecord();
  ASSERT_TRUE(LoadOptions());
  EXPECT_EQ(Options(), Changed());
  Options().nWage = 1;
  StoreOptions();
  Options() = core::OptionsRecord();
  ASSERT_TRUE(LoadOptions());
  EXPECT_EQ(Options().nWage, 1);
}

}  // namespace
