// MD5 and the store cipher against OpenSSL's implementations of the same algorithms.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/provider.h>

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "hall/res/crypt.h"
#include "platform/md5.h"
#include "ratio_main.h"

namespace {

// Fills the buffer with a fixed pattern, so both sides of each comparison process identical bytes
// on every run. The cast keeps the low eight bits: k = 0, 1, 2 give 7, 138 and 13 (269 - 256). As
// 131 is odd, the pattern repeats only after 256 bytes.
std::vector<std::uint8_t> Message(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>(k * 131 + 7);
  return bytes;
}

void BM_Md5(benchmark::State& state) {
  const std::vector<std::uint8_t> message = Message(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Built inside the loop so that each iteration hashes the message afresh; the message itself
    // is made once, outside the timing.
    const CVXMD5 md5(message.data(), message.size());
    benchmark::DoNotOptimize(md5.Digest());
  }
  // Turns the timing into a throughput: 1,000 iterations of 64 bytes count as 64,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Md5)->Arg(64)->Arg(1 << 20);

void BM_OpenSslMd5(benchmark::State& state) {
  const std::vector<std::uint8_t> message = Message(static_cast<std::size_t>(state.range(0)));
  std::array<unsigned char, MD5_DIGEST_LENGTH> digest;
  for (auto _ : state) {
    MD5(message.data(), message.size(), digest.data());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_OpenSslMd5)->Arg(64)->Arg(1 << 20);

// A whole store pass: a fresh key schedule and the key stream over the bytes.
void BM_Rc4(benchmark::State& state) {
  const std::vector<std::uint8_t> plain = Message(static_cast<std::size_t>(state.range(0)));
  // A separate output buffer leaves the input unchanged, so every iteration enciphers the same
  // bytes.
  std::vector<std::uint8_t> out(plain.size());
  const std::array<std::uint8_t, 19> key = vxres::StoreKey();
  const CQWCrypt crypt;
  for (auto _ : state) {
    QWCryptState cipher;
    crypt.SetKey(cipher, key.data(), key.size());
    crypt.Process(cipher, plain.data(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Rc4)->Arg(200)->Arg(1 << 20);

void BM_OpenSslRc4(benchmark::State& state) {
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading any provider explicitly stops OpenSSL from loading the default one by itself, so it is
  // loaded here as well.
  OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
  EVP_CIPHER* rc4 = legacy != nullptr ? EVP_CIPHER_fetch(nullptr, "RC4", nullptr) : nullptr;
  if (rc4 == nullptr) {
    state.SkipWithError("OpenSSL's legacy provider offers no RC4 here");
  } else {
    const std::vector<std::uint8_t> plain = Message(static_cast<std::size_t>(state.range(0)));
    std::vector<std::uint8_t> out(plain.size());
    const std::array<std::uint8_t, 19> key = vxres::StoreKey();
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
      // The cipher is set first without a key, because RC4 assumes a 16-byte key until told
      // otherwise. Only after the length is set to 19 can the key be passed; given earlier, its
      // last three bytes would be ignored.
      EVP_EncryptInit_ex2(context, rc4, nullptr, nullptr, nullptr);
      EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size()));
      EVP_EncryptInit_ex2(context, nullptr, key.data(), nullptr, nullptr);
      int written = 0;
      // RC4 is a stream cipher: the output is as long as the input, and no final block has to be
      // flushed.
      EVP_EncryptUpdate(context, out.data(), &written, plain.data(), static_cast<int>(plain.size()));
      benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(rc4);
  }
  // Reached on the skipped path too, and only after the context and cipher that depend on the
  // provider are freed.
  if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
  if (base != nullptr) OSSL_PROVIDER_unload(base);
}
BENCHMARK(BM_OpenSslRc4)->Arg(200)->Arg(1 << 20);

}  // namespace

int main(int argc, char** argv) {
  // Each name is a registered function plus its argument, so 1 << 20 appears as 1048576. Changing
  // an Arg above means changing the matching names here.
  return vxbench::RunWithRatios(
      argc, argv,
      {{"BM_Md5/1048576", "BM_OpenSslMd5/1048576", 0.9},
       {"BM_Md5/64", "BM_OpenSslMd5/64", 0.9},
       // OpenSSL's RC4 is hand-written assembly; a store pass is what the hall runs.
       {"BM_Rc4/1048576", "BM_OpenSslRc4/1048576", 0.4},
       {"BM_Rc4/200", "BM_OpenSslRc4/200", 0.9}});
}
