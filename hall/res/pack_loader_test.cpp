/*
 * Exercises name hashing and the pack reader with two kinds of pack. PackWriter supplies
 * well-formed ones, which show that stored entries come back, while RawPack sets count, data base
 * and records independently, to build directories the writer would not produce. Most tests open
 * the bytes in memory; the last two go through real files in a temporary folder, for caching and
 * path look-up.
 */
#include "hall/res/pack_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hall/res/pack_writer.h"
#include "platform/little_endian.h"
#include "platform/test_folder.h"

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Takes the length from `size`, because the loader's buffers carry no closing zero.
std::string Text(const std::uint8_t* data, std::uint32_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A header claiming `count` records at `dataBase`, followed by `records` and then `data`.
std::vector<std::uint8_t> RawPack(std::uint32_t count, std::uint32_t dataBase,
                                  const std::vector<vxres::PackRecord>& records, std::string_view data) {
  // The magic and three words take 16 bytes, which puts the count at offset 8 and the data base at
  // 12; the resize fills the header up to 48 with zeros. Nothing compares `count` with the number
  // of records, so a test can claim more than it supplies.
  std::vector<std::uint8_t> pack(std::begin(vxres::kPackMagic), std::end(vxres::kPackMagic));
  platform::AppendU32(pack, 0);
  platform::AppendU32(pack, count);
  platform::AppendU32(pack, dataBase);
  pack.resize(vxres::kPackHeaderSize);
  for (const vxres::PackRecord& record : records) {
    platform::AppendU32(pack, record.id);
    platform::AppendU32(pack, record.size);
    platform::AppendU32(pack, record.offset);
  }
  pack.insert(pack.end(), data.begin(), data.end());
  return pack;
}

TEST(NameToId, KnownValuesAndCaseFolding) {
  // Pins one absolute id. The cases below compare ids only with each other and would still hold
  // for a different hash that folds names alike.
  EXPECT_EQ(NameToId("abc"), 0x10E668B5u);
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"abc", "ABC", true},
      {"Login.luac", "login.LUAC", true},
      {"server.luac", "server.luac", true},
      {"a\\b.lua", "a/b.lua", false},  // separators are not normalised
      {"abc", "abd", false},
      {"abc", "abc ", false},
      {"\xc4\xe3.png", "\xe4\xe3.png", false},  // only A to Z fold, not bytes of double-byte characters
      // The second byte of a double-byte character is kept even where it looks like a capital: "丄" and
      // "乤" are 81 41 and 81 61 in CP936.
      {"\x81\x41.bmp", "\x81\x61.bmp", false},
      {"\xd6\x5a", "\xd6\x7a", false},
      {"\x81\x41"
       "A.BMP",
       "\x81\x41"
       "a.bmp",
       true},                                     // letters after a double-byte character still fold
      {"A\x81", "a\x81", true},                   // a lead byte at the end stands alone
      {"abc", std::string("abc\0def", 7), true},  // hashing stops at the first zero byte
      {std::string(256, 'x') + "a", std::string(256, 'x') + "bcd", true},  // 257+ bytes: first 256 count
      {std::string(255, 'x') + "a", std::string(255, 'x') + "b", false},
  };
  for (const Case& c : cases) {
    // Prints lengths because several of the names hold bytes that are not printable text.
    EXPECT_EQ(NameToId(c.a) == NameToId(c.b), c.same) << c.a.size() << " vs " << c.b.size();
  }
}

// Lengths 1 to 4 all fill a single word and differ only in how much of it is zero padding. After
// sorting, two equal ids would be neighbours, so adjacent_find reaching the end means that all 13
// differ.
TEST(NameToId, LengthsAroundWordBoundariesDiffer) {
  std::vector<std::uint32_t> ids;
  for (std::size_t length = 0; length <= 12; ++length) ids.push_back(NameToId(std::string(length, 'q')));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(PackLoader, LoadsWhatTheWriterStored) {
  res::PackWriter writer;
  ASSERT_TRUE(writer.Add("Login.luac", "chunk one"));
  ASSERT_TRUE(writer.Add("empty.txt", ""));
  ASSERT_TRUE(writer.Add("img\\bg.bmp", std::string(1000, '\x7f')));
  // Folds to the id of the first entry, so it is refused and the pack holds three records.
  EXPECT_FALSE(writer.Add("LOGIN.LUAC", "duplicate"));
  CVXPFileLoader loader;
  ASSERT_TRUE(loader.OpenBytes(writer.Build()));
  EXPECT_EQ(loader.Records().size(), 3u);

  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(loader.Load("login.luac", &data, &size));
  EXPECT_EQ(Text(data, size), "chunk one");
  ASSERT_TRUE(loader.Load("empty.txt", &data, &size));
  // An empty entry gets a buffer of one byte, so callers can tell it from a missing one.
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(size, 0u);
  ASSERT_TRUE(loader.Load("IMG\\BG.BMP", &data, &size));
  EXPECT_EQ(Text(data, size), std::string(1000, '\x7f'));
  EXPECT_EQ(loader.GetSize(NameToId("img\\bg.bmp")), 1000u);
  EXPECT_EQ(loader.GetSize(NameToId("missing")), 0u);
  // A slash and a backslash hash differently, so this name is not in the pack.
  EXPECT_FALSE(loader.Load("img/bg.bmp", &data, &size));
  EXPECT_FALSE(loader.Load("Login.luac", nullptr, &size));
}

TEST(PackLoader, DoubleByteNamesKeepTheirSecondByte) {
  // "丄.bmp" and "乤.bmp" in CP936: their second bytes are those of 'A' and 'a'.
  const std::string upper = "\x81\x41.bmp", lower = "\x81\x61.bmp";
  res::PackWriter writer;
  ASSERT_TRUE(writer.Add(upper, "first"));
  ASSERT_TRUE(writer.Add(lower, "second")) << "two names, two entries";
  CVXPFileLoader loader;
  ASSERT_TRUE(loader.OpenBytes(writer.Build()));
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(loader.Load(upper, &data, &size));
  EXPECT_EQ(Text(data, size), "first");
  // The extension folds to lower case while the second byte 0x61 is kept, so this finds the second
  // entry and not the first.
  ASSERT_TRUE(loader.Load("\x81\x61.BMP", &data, &size));
  EXPECT_EQ(Text(data, size), "second");
}

// 5000 records get a table of 16384 slots, enough for many ids to meet in one slot and need
// probing. Each value is its own number, so an entry mixed up with another would show.
TEST(PackLoader, EveryEntryOfALargePackIsFound) {
  res::PackWriter writer;
  for (int k = 0; k < 5000; ++k) ASSERT_TRUE(writer.Add("item_" + std::to_string(k), std::to_string(k)));
  CVXPFileLoader loader;
  ASSERT_TRUE(loader.OpenBytes(writer.Build()));
  for (int k = 0; k < 5000; ++k) {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    ASSERT_TRUE(loader.Load("ITEM_" + std::to_string(k), &data, &size)) << k;
    EXPECT_EQ(Text(data, size), std::to_string(k));
  }
  // An absent id has to probe on to a free slot before it counts as missing.
  for (int k = 5000; k < 6000; ++k) EXPECT_EQ(loader.GetSize(NameToId("item_" + std::to_string(k))), 0u);
}

// Covers input shorter than the four magic bytes, a wrong fourth byte, lower-case letters and a
// magic that starts one byte late. The last three are 48 bytes or so long, so that the magic alone
// decides.
TEST(PackLoader, RefusesWhatIsNotAPack) {
  const std::vector<std::vector<std::uint8_t>> refused = {
      {},
      Bytes("PX"),
      Bytes("PXV"),
      Bytes("PXV1" + std::string(44, '\0')),
      Bytes("pxv" + std::string(45, '\0')),
      Bytes(std::string("\0PXV", 4) + std::string(44, '\0')),
  };
  for (const auto& bytes : refused) {
    CVXPFileLoader loader;
    EXPECT_FALSE(loader.OpenBytes(bytes)) << bytes.size();
    EXPECT_FALSE(loader.IsOpen());
  }
}

// The 12-byte pack claims 5 records, but the header takes all its bytes and leaves room for none.
// Where the header is whole, the count of 0 makes the loader ignore whatever follows.
TEST(PackLoader, ShortHeaderAndEmptyDirectoryOpenWithoutEntries) {
  const std::vector<std::vector<std::uint8_t>> empty = {
      Bytes(std::string("PXV\0", 4)),
      Bytes(std::string("PXV\0\0\0\0\0\x05\0\0\0", 12)),  // claims 5 records but ends inside the header
      RawPack(0, 0, {}, ""),
      RawPack(0, 0, {}, "stray data"),
  };
  for (const auto& bytes : empty) {
    CVXPFileLoader loader;
    ASSERT_TRUE(loader.OpenBytes(bytes)) << bytes.size();
    EXPECT_TRUE(loader.Records().empty());
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    EXPECT_FALSE(loader.Load("abc", &data, &size));
  }
}

// After the header come 17 bytes, and 17 / 12 leaves one whole record. The claimed count is still
// reported as stored.
TEST(PackLoader, DirectoryBeyondTheFileYieldsOnlyTheRecordsPresent) {
  const std::uint32_t id = NameToId("a");
  // Claims a huge count; holds one whole record and part of a second.
  std::vector<std::uint8_t> pack = RawPack(0xFFFFFFFFu, 0, {{id, 1, 0}}, "\x01\x02\x03\x04\x05");
  CVXPFileLoader loader;
  ASSERT_TRUE(loader.OpenBytes(pack));
  ASSERT_EQ(loader.Records().size(), 1u);
  EXPECT_EQ(loader.Records()[0].id, id);
  EXPECT_EQ(loader.ClaimedEntryCount(), 0xFFFFFFFFu);
}

// Each pack is 48 + 12 + 10 = 70 bytes long. The empty entry at offset 10 starts exactly at 70 and
// loads, while one byte there is refused. Offset 0xFFFFFFFE would wrap to 58 in 32 bits and appear
// to lie inside. With data base 4, offset 12 leads to byte 64, the fifth data byte, hence "45".
TEST(PackLoader, EntriesOutsideTheFileAreRefused) {
  const std::string data = "0123456789";
  struct Case {
    vxres::PackRecord record;
    std::uint32_t dataBase;
    bool loads;
    std::string expected;
  } cases[] = {
      {{1, 10, 0}, 12, true, "0123456789"},
      {{1, 3, 7}, 12, true, "789"},
      {{1, 0, 10}, 12, true, ""},
      {{1, 11, 0}, 12, false, ""},
      {{1, 1, 10}, 12, false, ""},
      {{1, 4, 0xFFFFFFFEu}, 12, false, ""},  // would wrap round in 32 bits
      {{1, 0xFFFFFFFFu, 0}, 12, false, ""},  // a size far beyond the file
      {{1, 2, 0}, 0xFFFFFFF0u, false, ""},
      {{1, 2, 12}, 4, true, "45"},  // the data base decides where offsets count from
  };
  for (const Case& c : cases) {
    CVXPFileLoader loader;
    ASSERT_TRUE(loader.OpenBytes(RawPack(1, c.dataBase, {c.record}, data)));
    const std::uint8_t* out = nullptr;
    // None of the entries has this size, so a load that left it unset would fail the text
    // comparison.
    std::uint32_t size = 77;
    EXPECT_EQ(loader.LoadId(1, &out, &size), c.loads) << c.record.size << "@" << c.record.offset;
    if (c.loads) {
      EXPECT_EQ(Text(out, size), c.expected);
    }
  }
}

TEST(PackLoader, FirstOfDuplicateIdsWins) {
  CVXPFileLoader loader;
  // Data base 24 is the room of two 12-byte records, so offset 0 is "one" and offset 3 is "two".
  // Both records stay listed, though look-up by id reaches just the first.
  ASSERT_TRUE(loader.OpenBytes(RawPack(2, 24, {{9, 3, 0}, {9, 3, 3}}, "onetwo")));
  EXPECT_EQ(loader.Records().size(), 2u);
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(loader.LoadId(9, &data, &size));
  EXPECT_EQ(Text(data, size), "one");
}

TEST(PackLoader, FileLoadsAreCachedAndBuffersStayValid) {
  platform::testing::TempFolder folder;
  const std::filesystem::path path = folder.path() / "test.vxp";
  res::PackWriter writer;
  ASSERT_TRUE(writer.Add("a.txt", "alpha"));
  ASSERT_TRUE(writer.Add("b.txt", "bravo"));
  ASSERT_TRUE(writer.Write(path));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "test.vxp.part"));

  CVXPFileLoader loader;
  ASSERT_TRUE(loader.OpenPath(path));
  const std::uint8_t* first = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(loader.Load("a.txt", &first, &size));
  EXPECT_EQ(Text(first, size), "alpha");

  // The pack changes on disk: a cached entry is served from the cache, unread ones from the file.
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // The two five-byte texts are the last 10 bytes of the pack, so this overwrites exactly the
    // data and leaves the directory as it was.
    file.seekp(-10, std::ios::end);
    file.write("ALPHABRAVO", 10);
  }
  const std::uint8_t* again = nullptr;
  ASSERT_TRUE(loader.Load("A.TXT", &again, &size));
  // The same pointer shows that the entry was not read a second time.
  EXPECT_EQ(again, first);
  EXPECT_EQ(Text(again, size), "alpha");
  const std::uint8_t* other = nullptr;
  ASSERT_TRUE(loader.Load("b.txt", &other, &size));
  // The new text shows that opening reads the directory alone and that an entry's bytes are
  // fetched at its first load.
  EXPECT_EQ(Text(other, size), "BRAVO");
  EXPECT_EQ(Text(first, 5), "alpha");
}

TEST(PackLoader, OpenFollowsSystemPaths) {
  platform::testing::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "Hall" / "Image");
  res::PackWriter writer;
  ASSERT_TRUE(writer.Add("x", "y"));
  ASSERT_TRUE(writer.Write(folder.path() / "Hall" / "Image" / "image.vxp"));
  CVXPFileLoader loader;
  // Differs from the folder on disk in both separators and case, which Open has to resolve.
  EXPECT_TRUE(loader.Open(folder.path().u16string() + u"\\hall\\image\\IMAGE.vxp"));
  EXPECT_EQ(loader.Records().size(), 1u);
  CVXPFileLoader missing;
  EXPECT_FALSE(missing.Open(folder.path().u16string() + u"/none.vxp"));
  // A directory exists but is not a regular file.
  EXPECT_FALSE(missing.OpenPath(folder.path()));
  EXPECT_FALSE(missing.IsOpen());
}

}  // namespace
