/*
 * Checks signing and verification end to end on real files in a temporary folder. The fixture
 * makes a fresh key pair for each test, so no key or signature bytes are fixed in the code. The
 * tests sign files through a shared helper, then vary the key, the bytes or the key file and look
 * at which results still hold.
 */
#include "platform/signature.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/test_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::TempFolder;

class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    secretFile_ = folder_.path() / "publisher.key";
    publicHex_ = platform::MakeSigningKeys(secretFile_);
    // A fatal check, since the tests mean nothing without a key pair; the 32 bytes of the public
    // key make 64 digits.
    ASSERT_EQ(publicHex_.size(), 64u);
  }

  fs::path Signed(const std::string& name, const std::string& content) {
    fs::path file = folder_.Write(name, content);
    EXPECT_TRUE(platform::SignFile(file, secretFile_));
    return file;
  }

  TempFolder folder_;
  fs::path secretFile_;
  std::string publicHex_;
};

TEST_F(SignatureTest, GoodBadTamperedAndNoKey) {
  // Longer than three 65536-byte chunks, so hashing takes four reads, the last of 3392 bytes.
  std::string content(200000, 'x');
  fs::path file = Signed("Update.exe", content);
  EXPECT_EQ(fs::file_size(file), content.size() + platform::kSignatureTrailerSize);
  EXPECT_TRUE(platform::VerifyPublisherSignature(file, publicHex_));

  std::string otherKey = platform::MakeSigningKeys(folder_.path() / "other.key");
  std::string upperKey = publicHex_;
  for (char& c : upperKey) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::string key;
    bool verifies;
  } keys[] = {
      {"the publisher's key", publicHex_, true},
      {"upper-case digits", upperKey, true},
      {"another key", otherKey, false},
      {"no key", "", false},
      {"a short key", publicHex_.substr(0, 62), false},
      {"not hexadecimal", std::string(64, 'g'), false},
  };
  for (const Case& c : keys) EXPECT_EQ(platform::VerifyPublisherSignature(file, c.key), c.verifies) << c.what;
  // This build has no publisher key: nothing verifies by default.
  EXPECT_FALSE(platform::VerifyPublisherSignature(file));

  std::string bytes = TempFolder::Read(file);
  std::string flippedSignature = bytes;
  flippedSignature[content.size() + 3] ^= 0x01;  // a changed byte whatever the fresh key made it
  struct Tamper {
    const char* what;
    std::string bytes;
  } tampered[] = {
      {"content byte", std::string(bytes).replace(100, 1, "y")},
      {"signature byte", flippedSignature},
      {"magic word", std::string(bytes).replace(bytes.size() - 1, 1, "X")},
      {"appended byte", bytes + "z"},
      {"trailer only", bytes.substr(content.size())},
      {"cut short", bytes.substr(0, 40)},
      {"unsigned", content},
      {"empty", ""},
  };
  // The entries fail at different steps: 40 bytes are fewer than the 72-byte trailer, an appended
  // byte shifts the magic word off the end, and the trailer alone is well formed but its signature
  // was made over 200000 bytes, not over empty content.
  for (const Tamper& t : tampered) {
    fs::path copy = folder_.Write("tampered", t.bytes);
    EXPECT_FALSE(platform::VerifyPublisherSignature(copy, publicHex_)) << t.what;
  }
  EXPECT_FALSE(platform::VerifyPublisherSignature(folder_.path() / "missing", publicHex_));
}

TEST_F(SignatureTest, SigningAgainReplacesTheTrailer) {
  fs::path file = Signed("HttpKernel1.dll", "library");
  std::string otherSecret = (folder_.path() / "other.key").string();
  std::string otherKey = platform::MakeSigningKeys(otherSecret);
  ASSERT_TRUE(platform::SignFile(file, otherSecret));
  // The 7 bytes of content plus one 72-byte trailer make 79; a second trailer appended after the
  // first would give 151.
  EXPECT_EQ(fs::file_size(file), 7 + platform::kSignatureTrailerSize);
  EXPECT_TRUE(platform::VerifyPublisherSignature(file, otherKey));
  EXPECT_FALSE(platform::VerifyPublisherSignature(file, publicHex_));

  // With no content the file is just the trailer, and the signature covers zero bytes.
  fs::path empty = Signed("empty", "");
  EXPECT_TRUE(platform::VerifyPublisherSignature(empty, publicHex_));
}

TEST_F(SignatureTest, SecretKeyFileIsPrivateAndChecked) {
  struct stat status {};
  ASSERT_EQ(stat(secretFile_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  fs::path file = folder_.Write("a.bin", "data");
  fs::path badKey = folder_.Write("bad.key", "not a key\n");
  EXPECT_FALSE(platform::SignFile(file, badKey));
  EXPECT_FALSE(platform::SignFile(file, folder_.path() / "missing.key"));
  EXPECT_FALSE(platform::SignFile(folder_.path() / "missing.bin", secretFile_));
  // A bad or missing key is refused before the target is opened, so the file keeps its four bytes
  // and gains no trailer.
  EXPECT_EQ(TempFolder::Read(file), "data");
}

// A publisher key that already exists is never replaced: every signed release depends on it.
TEST_F(SignatureTest, NewKeysNeverReplaceAnExistingFile) {
  const std::string before = TempFolder::Read(secretFile_);
  EXPECT_EQ(platform::MakeSigningKeys(secretFile_), "");
  EXPECT_EQ(TempFolder::Read(secretFile_), before);
  // The secret key left in place must still match the public key from SetUp.
  fs::path file = Signed("Update", "program");
  EXPECT_TRUE(platform::VerifyPublisherSignature(file, publicHex_));
}

}  // namespace
