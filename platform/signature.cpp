/*
 * Signs files in place and checks such signatures with libsodium's multi-part signing calls.
 * Signing and verifying share one path: find where the content ends, stream it in chunks through
 * the signature state, then create or check the 64 signature bytes that follow it. The magic word
 * at the very end tells whether a trailer is present, and the trailer itself is never hashed. Keys
 * are read as hexadecimal text, public and secret ones through the same parser.
 */
#include "platform/signature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sodium.h>

namespace platform {

namespace {

constexpr std::size_t kMagicSize = sizeof kSignatureMagic - 1;
constexpr std::size_t kChunk = 1 << 16;

// A file descriptor closed on scope exit.
class File {
 public:
  File(const std::filesystem::path& path, int flags, mode_t mode = 0)
      : fd_(open(path.c_str(), flags | O_CLOEXEC, mode)) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Gives -1 for a failed fstat and for anything but a regular file, so callers can refuse both
  // with one check of the size.
  off_t Size() const {
    struct stat status {};
    return fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) ? status.st_size : -1;
  }

  // Loops because pread may return fewer bytes than asked. End of file counts as failure, so a
  // file that shrinks meanwhile is not taken for a complete read.
  bool ReadAt(off_t offset, unsigned char* buffer, std::size_t size) const {
    for (std::size_t done = 0; done < size;) {
      ssize_t count = pread(fd_, buffer + done, size - done, offset + static_cast<off_t>(done));
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return false;
      done += static_cast<std::size_t>(count);
    }
    return true;
  }

  bool WriteAt(off_t offset, const unsigned char* buffer, std::size_t size) const {
    for (std::size_t done = 0; done < size;) {
      ssize_t count = pwrite(fd_, buffer + done, size - done, offset + static_cast<off_t>(done));
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return false;
      done += static_cast<std::size_t>(count);
    }
    return true;
  }

 private:
  int fd_;
};

// Feeds the first `length` bytes of the file to the signature state.
bool HashContent(const File& file, off_t length, crypto_sign_state& state) {
  // A length of zero reads nothing and still succeeds, which lets an empty file be signed.
  std::vector<unsigned char> buffer(kChunk);
  for (off_t offset = 0; offset < length;) {
    std::size_t size = static_cast<std::size_t>(std::min<off_t>(length - offset, kChunk));
    if (!file.ReadAt(offset, buffer.data(), size)) return false;
    crypto_sign_update(&state, buffer.data(), size);
    offset += static_cast<off_t>(size);
  }
  return true;
}

bool HasTrailer(const File& file, off_t size) {
  // This test comes first because a file under 72 bytes would give the callers a negative content
  // length.
  if (size < static_cast<off_t>(kSignatureTrailerSize)) return false;
  unsigned char magic[kMagicSize];
  return file.ReadAt(size - static_cast<off_t>(kMagicSize), magic, kMagicSize) &&
         std::memcmp(magic, kSignatureMagic, kMagicSize) == 0;
}

// Exactly Size bytes in hexadecimal, with blanks around them allowed (a key file ends in a line feed).
template <std::size_t Size>
bool ParseHex(std::string_view hex, std::array<unsigned char, Size>& bytes) {
  std::size_t first = hex.find_first_not_of(" \t\r\n");
  std::size_t last = hex.find_last_not_of(" \t\r\n");
  if (first == std::string_view::npos) return false;
  hex = hex.substr(first, last - first + 1);
  std::size_t length = 0;
  const char* end = nullptr;
  // The digit count is checked before decoding, and the decoder must stop exactly at the end, so a
  // stray character inside the text is refused. A 32-byte key needs 64 digits.
  return hex.size() == Size * 2 &&
         sodium_hex2bin(bytes.data(), Size, hex.data(), hex.size(), nullptr, &length, &end) == 0 &&
         length == Size && end == hex.data() + hex.size();
}

}  // namespace

bool VerifyPublisherSignature(const std::filesystem::path& path, std::string_view publicKeyHex) {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
  // sodium_init returns 1 when the library was already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0 || publicKeyHex.empty() || !ParseHex(publicKeyHex, key)) return false;
  File file(path, O_RDONLY);
  off_t size = file ? file.Size() : -1;
  if (size < 0 || !HasTrailer(file, size)) return false;
  off_t content = size - static_cast<off_t>(kSignatureTrailerSize);
  unsigned char signature[crypto_sign_BYTES];
  if (!file.ReadAt(content, signature, sizeof signature)) return false;
  crypto_sign_state state;
  crypto_sign_init(&state);
  return HashContent(file, content, state) && crypto_sign_final_verify(&state, signature, key.data()) == 0;
}

bool SignFile(const std::filesystem::path& path, const std::filesystem::path& secretKeyFile) {
  if (sodium_init() < 0) return false;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> key;
  {
    File keyFile(secretKeyFile, O_RDONLY);
    off_t keySize = keyFile ? keyFile.Size() : -1;
    // A key file made here holds 128 digits and a line feed, 129 bytes; the limit keeps a wrongly
    // named large file out of memory.
    if (keySize <= 0 || keySize > 1024) return false;
    std::string hex(static_cast<std::size_t>(keySize), '\0');
    bool parsed =
        keyFile.ReadAt(0, reinterpret_cast<unsigned char*>(hex.data()), hex.size()) && ParseHex(hex, key);
    sodium_memzero(hex.data(), hex.size());
    if (!parsed) return false;
  }
  File file(path, O_RDWR);
  off_t size = file ? file.Size() : -1;
  bool signedFile = false;
  if (size >= 0) {
    // An existing trailer is left out of the content, so signing again does not nest: a signed
    // file of 200072 bytes is hashed up to 200000 and the new trailer is written at that offset.
    off_t content = HasTrailer(file, size) ? size - static_cast<off_t>(kSignatureTrailerSize) : size;
    unsigned char trailer[kSignatureTrailerSize];
    crypto_sign_state state;
    crypto_sign_init(&state);
    signedFile = HashContent(file, content, state) &&
                 crypto_sign_final_create(&state, trailer, nullptr, key.data()) == 0;
    std::memcpy(trailer + crypto_sign_BYTES, kSignatureMagic, kMagicSize);
    signedFile = signedFile && file.WriteAt(content, trailer, sizeof trailer) &&
                 ftruncate(file.fd(), content + static_cast<off_t>(sizeof trailer)) == 0;
  }
  // Reached whether signing succeeded or not, so the key does not stay on the stack.
  sodium_memzero(key.data(), key.size());
  return signedFile;
}

std::string MakeSigningKeys(const std::filesystem::path& secretKeyFile) {
  if (sodium_init() < 0) return {};
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(publicKey, secretKey);
  char secretHex[sizeof secretKey * 2 + 1];
  sodium_bin2hex(secretHex, sizeof secretHex, secretKey, sizeof secretKey);
  sodium_memzero(secretKey, sizeof secretKey);
  std::string line = std::string(secretHex) + "\n";
  sodium_memzero(secretHex, sizeof secretHex);
  bool written = false;
  {
    // O_EXCL makes creation fail when the name already exists. fchmod then sets the mode exactly,
    // since the process umask may have removed owner bits from the requested one.
    File file(secretKeyFile, O_WRONLY | O_CREAT | O_EXCL, 0600);
    written = file && fchmod(file.fd(), 0600) == 0 &&
              file.WriteAt(0, reinterpret_cast<const unsigned char*>(line.data()), line.size());
  }
  sodium_memzero(line.data(), line.size());
  if (!written) return {};
  char publicHex[sizeof publicKey * 2 + 1];
  sodium_bin2hex(publicHex, sizeof publicHex, publicKey, sizeof publicKey);
  return publicHex;
}

}  // namespace platform
