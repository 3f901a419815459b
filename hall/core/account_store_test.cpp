/*
 * Checks the account bytes at fixed offsets and through round trips, then the files that ReadStore
 * and WriteStore keep on disk. Several account tests serialize a record, in places change or cut
 * the bytes, and parse them into another, where marker values show what was left alone. The file
 * tests each work in a temporary folder of their own. OpenWatcher serves the one that needs a
 * file's mode during the call rather than after it; its thread has to answer an open before the
 * store code can go on.
 */
#include "hall/core/account_store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "hall/core/store_file.h"
#include "hall/res/crypt.h"
#include "platform/little_endian.h"
#include "platform/test_folder.h"

namespace {

using vxstore::AccountRecord;

// The text must not be longer than N, since the copy has no bound of its own; at most N - 1 units
// leave room for a terminator.
template <std::size_t N>
std::array<char16_t, N> Fixed(std::u16string_view text) {
  std::array<char16_t, N> out{};
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

// These values survive a round trip: each name has at least 4 units (玩家一号 has exactly 4), and
// login kind and server index fit in one byte.
AccountRecord Sample() {
  AccountRecord record;
  record.kind0Names = {u"player01", u"玩家一号"};
  record.kind1Names = {u"second"};
  record.savePassword = 1;
  record.autoLogin = 0;
  record.loginKind = 0;
  record.userName = Fixed<13>(u"player01");
  record.passwordDigest = Fixed<33>(u"9098b617171e5464c43a69093fed6963");
  record.serverName = Fixed<16>(u"DX1");
  record.serverIndex = 1;
  return record;
}

// Compares the arrays whole, so units left behind a terminator count as a difference too.
void ExpectSame(const AccountRecord& a, const AccountRecord& b) {
  EXPECT_EQ(a.kind0Names, b.kind0Names);
  EXPECT_EQ(a.kind1Names, b.kind1Names);
  EXPECT_EQ(a.savePassword, b.savePassword);
  EXPECT_EQ(a.autoLogin, b.autoLogin);
  EXPECT_EQ(a.loginKind, b.loginKind);
  EXPECT_EQ(a.userName, b.userName);
  EXPECT_EQ(a.passwordDigest, b.passwordDigest);
  EXPECT_EQ(a.serverName, b.serverName);
  EXPECT_EQ(a.serverIndex, b.serverIndex);
}

TEST(AccountStore, LayoutAndRoundTrip) {
  const AccountRecord record = Sample();
  const std::vector<std::uint8_t> plain = vxstore::SerializeAccounts(record);
  ASSERT_EQ(plain.size(), 148u + 26u * 3u);
  EXPECT_EQ(platform::ReadU32(plain.data()), 2u);
  EXPECT_EQ(platform::ReadU16(plain.data() + 4), u'p');
  EXPECT_EQ(platform::ReadU16(plain.data() + 4 + 26), u'玩');
  EXPECT_EQ(platform::ReadU32(plain.data() + 4 + 52), 1u);
  // Both counts and three slots put the tail at 86. Within it the user name starts at 12, the
  // digest at 12 + 26 = 38, the server name at 38 + 66 = 104 and the server index at 104 + 32 =
  // 136.
  const std::size_t tail = 8 + 26 * 3;
  EXPECT_EQ(platform::ReadU32(plain.data() + tail), 1u);                   // save password
  EXPECT_EQ(platform::ReadU16(plain.data() + tail + 12), u'p');            // user name
  EXPECT_EQ(platform::ReadU16(plain.data() + tail + 12 + 26), u'9');       // digest
  EXPECT_EQ(platform::ReadU16(plain.data() + tail + 12 + 26 + 66), u'D');  // server name
  EXPECT_EQ(platform::ReadU32(plain.data() + tail + 136), 1u);             // server index

  AccountRecord read;
  vxstore::ParseAccounts(plain, read);
  ExpectSame(read, record);

  AccountRecord empty;
  empty.savePassword = 7;
  empty.serverName = Fixed<16>(u"DX2");
  const std::vector<std::uint8_t> emptyPlain = vxstore::SerializeAccounts(empty);
  EXPECT_EQ(emptyPlain.size(), 148u);
  AccountRecord emptyRead = Sample();
  vxstore::ParseAccounts(emptyPlain, emptyRead);
  ExpectSame(emptyRead, empty);
}

TEST(AccountStore, ShortNamesDroppedLongNamesCut) {
  AccountRecord record;
  record.kind0Names = {u"abc", u"abcd", u"", u"twelve_chars", u"thirteen_char"};
  AccountRecord read;
  vxstore::ParseAccounts(vxstore::SerializeAccounts(record), read);
  // Names of 3 and 0 units vanish, 12 units fit whole, and the 13-unit one loses its last letter
  // to the terminator.
  EXPECT_EQ(read.kind0Names, (std::vector<std::u16string>{u"abcd", u"twelve_chars", u"thirteen_cha"}));
}

TEST(AccountStore, FieldsOutsideTheDataKeepTheirValues) {
  const std::vector<std::uint8_t> full = vxstore::SerializeAccounts(Sample());
  // Every cut of the bytes loads what lies within and never more.
  for (std::size_t length = 0; length <= full.size(); ++length) {
    AccountRecord read;
    read.kind0Names = {u"before"};
    read.serverIndex = 9;
    vxstore::ParseAccounts(std::span(full.data(), length), read);
    if (length < 4) {
      EXPECT_EQ(read.kind0Names, std::vector<std::u16string>{u"before"}) << length;
    }
    // The server index is the last field, so even one missing byte leaves it alone.
    if (length < full.size()) {
      EXPECT_EQ(read.serverIndex, 9) << length;
    }
  }
  // Counts far beyond the data, and negative counts.
  struct Case {
    std::int32_t count1, count2;
    std::size_t kind0Names;
  } cases[] = {{0x7FFFFFFF, 0, 1}, {-5, 1, 0}, {0, 0, 0}};
  // Each input is 34 bytes: count, one slot, count. The huge count reads player01, then fails
  // because 4 bytes cannot hold another slot. With -5 or 0 the slot is not consumed, so its first
  // two units are taken for the second count; that list reads one slot from the remaining 26 bytes
  // and then runs out, so savePassword is not reached.
  for (const Case& c : cases) {
    std::vector<std::uint8_t> plain;
    platform::AppendU32(plain, static_cast<std::uint32_t>(c.count1));
    plain.insert(plain.end(), full.begin() + 4, full.begin() + 4 + 26);
    platform::AppendU32(plain, static_cast<std::uint32_t>(c.count2));
    AccountRecord read;
    read.kind0Names = {u"before"};
    read.savePassword = 5;
    vxstore::ParseAccounts(plain, read);
    EXPECT_EQ(read.kind0Names.size(), c.kind0Names) << c.count1;
    EXPECT_EQ(read.savePassword, 5);
  }
}

TEST(AccountStore, KindAndIndexTakeTheLowestByteAndTextsEndAtTheirTerminator) {
  AccountRecord record = Sample();
  record.loginKind = 0x1234;
  record.serverIndex = -1;
  std::vector<std::uint8_t> plain = vxstore::SerializeAccounts(record);
  // A user-name slot filled to its last unit.
  const std::size_t userName = 8 + 26 * 3 + 12;
  for (std::size_t k = 0; k < 13; ++k) platform::WriteU16(plain.data() + userName + 2 * k, u'x');
  // A digest slot with units after its terminator: they are not significant and are not kept.
  const std::size_t digest = userName + 26;
  platform::WriteU16(plain.data() + digest + 2, 0);
  platform::WriteU16(plain.data() + digest + 4, u'z');
  AccountRecord read;
  vxstore::ParseAccounts(plain, read);
  EXPECT_EQ(read.passwordDigest, Fixed<33>(u"9"));
  EXPECT_EQ(read.loginKind, 0x34);
  EXPECT_EQ(read.serverIndex, 0xFF);
  EXPECT_EQ(read.userName[12], u'\0');
  // Building the string from the pointer stops at the first zero unit, so the length of 12 shows
  // where the terminator lies.
  EXPECT_EQ(std::u16string(read.userName.data()), std::u16string(12, u'x'));
}

TEST(AccountStore, OldLayoutLengths) {
  for (std::size_t length : {6u, 32u, 58u, 6u + 26u * 40u}) EXPECT_TRUE(vxstore::IsOldAccountLayout(length));
  for (std::size_t length : {0u, 148u, 174u, 5u, 7u}) EXPECT_FALSE(vxstore::IsOldAccountLayout(length));
}

TEST(StoreFile, EnciphersReplacesAndKeepsOwnerOnly) {
  platform::testing::TempFolder folder;
  const std::filesystem::path path = folder.path() / "config.db";
  std::vector<std::uint8_t> plain;
  ASSERT_TRUE(vxstore::ReadStore(path, plain));  // created empty
  EXPECT_TRUE(plain.empty());
  ASSERT_TRUE(std::filesystem::exists(path));

  const std::vector<std::uint8_t> bytes = vxstore::SerializeAccounts(Sample());
  ASSERT_TRUE(vxstore::WriteStore(path, bytes));
  std::string raw = platform::testing::TempFolder::Read(path);
  std::vector<std::uint8_t> onDisk(raw.begin(), raw.end());
  ASSERT_EQ(onDisk.size(), bytes.size());
  EXPECT_NE(onDisk, bytes);
  vxres::ApplyStoreCipher(onDisk);
  EXPECT_EQ(onDisk, bytes);

  ASSERT_TRUE(vxstore::ReadStore(path, plain));
  EXPECT_EQ(plain, bytes);
  const auto perms = std::filesystem::status(path).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "config.db.tmp"));
}

// Holds every open of a file in a folder until it has seen the file's mode at that moment: what another user
// could have opened it with. Needs the right to watch the file system (root); Watching() says.
class OpenWatcher {
 public:
  explicit OpenWatcher(const std::filesystem::path& folder) {
    // Permission events, which hold the opener until answered, need a content class group. Without
    // the privilege the call fails and fd_ stays negative.
    fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    if (fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, folder.c_str()) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    pipe2(stop_, O_CLOEXEC);
    // Started last, once fd_ and stop_ are set, because Answer reads both without a lock.
    thread_ = std::thread([this] { Answer(); });
  }
  ~OpenWatcher() {
    if (fd_ < 0) return;
    // Wakes the poll in Answer. The join must come before the closes, or the thread could use a
    // descriptor that is already closed.
    [[maybe_unused]] const ssize_t n = write(stop_[1], "x", 1);
    thread_.join();
    close(fd_);
    close(stop_[0]);
    close(stop_[1]);
  }
  bool Watching() const { return fd_ >= 0; }
  // The permission bits of each file when it was opened, by file name.
  std::vector<std::pair<std::string, mode_t>> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Runs on a thread of its own because the test's thread is the one blocked in open; answering
  // from there would hang.
  void Answer() {
    for (;;) {
      pollfd ready[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(ready, 2, -1) < 0 || (ready[1].revents & POLLIN)) return;
      alignas(fanotify_event_metadata) char buffer[4096];
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      // A failed read gives -1, for which FAN_EVENT_OK is false, so the loop is skipped and the
      // thread polls again.
      for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        if (event->fd < 0) continue;
        struct stat info {};
        fstat(event->fd, &info);
        char name[PATH_MAX] = {};
        readlink(("/proc/self/fd/" + std::to_string(event->fd)).c_str(), name, sizeof name - 1);
        {
          // Recorded before the answer, so an open that has returned is already in Seen().
          std::lock_guard lock(mutex_);
          seen_.emplace_back(std::filesystem::path(name).filename().string(), info.st_mode & 07777);
        }
        const fanotify_response allow{event->fd, FAN_ALLOW};
        [[maybe_unused]] const ssize_t n = write(fd_, &allow, sizeof allow);
        close(event->fd);
      }
    }
  }

  int fd_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, mode_t>> seen_;
};

TEST(StoreFile, EveryFileOfAStoreIsOwnerOnlyFromItsFirstOpen) {
  platform::testing::TempFolder folder;
  const mode_t umaskBefore = umask(0);  // the most open umask a user may have
  {
    OpenWatcher watcher(folder.path());
    if (!watcher.Watching()) {
      // The umask belongs to the process and GTEST_SKIP returns at once, so it is restored here as
      // well as at the end.
      umask(umaskBefore);
      GTEST_SKIP() << "watching opens needs the right to do so";
    }
    std::vector<std::uint8_t> plain;
    EXPECT_TRUE(vxstore::ReadStore(folder.path() / "info.db", plain));  // created empty
    EXPECT_TRUE(vxstore::WriteStore(folder.path() / "config.db", vxstore::SerializeAccounts(Sample())));
    EXPECT_TRUE(vxstore::WriteStore(folder.path() / "config.db", {1, 2, 3}));
    const auto seen = watcher.Seen();
    // At least one open for each of the three calls; without this check an empty list would pass
    // the loop below.
    EXPECT_GE(seen.size(), 3u);
    for (const auto& [name, mode] : seen) EXPECT_EQ(mode, 0600u) << name;
  }
  umask(umaskBefore);
}

TEST(StoreFile, FailedWriteKeepsTheOldStore) {
  platform::testing::TempFolder folder;
  const std::filesystem::path path = folder.path() / "info.db";
  ASSERT_TRUE(vxstore::WriteStore(path, {1, 2, 3}));
  // The temporary name is taken by a folder that cannot be removed: the write fails, the store stays.
  std::filesystem::create_directories(folder.path() / "info.db.tmp" / "busy");
  EXPECT_FALSE(vxstore::WriteStore(path, {4, 5, 6, 7}));
  std::vector<std::uint8_t> plain;
  ASSERT_TRUE(vxstore::ReadStore(path, plain));
  EXPECT_EQ(plain, (std::vector<std::uint8_t>{1, 2, 3}));
  // Reading fails when the parent folder is missing, although a missing file alone is created, and
  // when the path names a folder.
  EXPECT_FALSE(vxstore::ReadStore(folder.path() / "missing" / "x.db", plain));
  EXPECT_FALSE(vxstore::ReadStore(folder.path() / "info.db.tmp", plain));
}

}  // namespace
