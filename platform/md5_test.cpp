/*
 * Compares CVXMD5 with known digests, through both the pointer-and-length and the text
 * constructor. The message lengths are chosen around the 64-byte block, where the padding changes
 * shape.
 */
#include "platform/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 55 bytes are the longest message padded within one block; 56 and 63 spill into a second. 64
// leaves an empty tail after a whole block, and 65 a tail of one byte.
TEST(VXMD5, Rfc1321SuiteAndPaddingBoundaries) {
  struct Case {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) {
    const CVXMD5 md5(c.message.data(), c.message.size());
    // A failure prints the length, as the longest message has a million bytes.
    EXPECT_EQ(md5.HexDigestA(), c.digest) << c.message.size();
    const std::u16string wide = md5.HexDigest();
    EXPECT_EQ(wide, std::u16string(c.digest, c.digest + 32));
  }
}

TEST(VXMD5, TextConstructorStopsAtTheTerminator) {
  EXPECT_EQ(CVXMD5("abc").HexDigestA(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(CVXMD5(static_cast<const char*>(nullptr)).HexDigestA(), "d41d8cd98f00b204e9800998ecf8427e");
  const char withZero[] = {'a', 'b', 'c', '\0', 'd'};
  // With length 3 both constructors see "abc"; with length 5 the zero and the 'd' count too, so
  // the digest must differ.
  EXPECT_EQ(CVXMD5(withZero, 3).HexDigestA(), CVXMD5(withZero).HexDigestA());
  EXPECT_NE(CVXMD5(withZero, 5).HexDigestA(), CVXMD5(withZero).HexDigestA());
}

TEST(VXMD5, HighBytesAreDigestedAsUnsigned) {
  // The ANSI bytes of a Chinese password.
  const std::string gbk = "\xc3\xdc\xc2\xeb";
  // All four bytes are above 0x7F and negative where char is signed, so a sign extension on the
  // way into the words would show here.
  EXPECT_EQ(CVXMD5(gbk.c_str()).HexDigestA(), "d2293e30f0c964c5f6242486aa8a483c");
}

}  // namespace
