#include "hall/core/store_file.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "hall/res/crypt.h"

namespace vxstore {
namespace {

constexpr auto kOwnerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Creates a new, empty file that only its owner may read; fails when `path` exists.
File CreateOwnerOnly(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "wbxe"));
  if (!file) return nullptr;
  std::error_code error;
  std::filesystem::permissions(path, kOwnerOnly, std::filesystem::perm_options::replace, error);
  if (error) {
    file.reset();
    std::filesystem::remove(path, error);
    return nullptr;
  }
  return file;
}

}  // namespace

bool ReadStore(const std::filesystem::path& path, std::vector<std::uint8_t>& plain) {
  plain.clear();
  File file(std::fopen(path.c_str(), "rbe"));
  if (!file) {
    std::error_code error;
    if (std::filesystem::exists(path, error)) return false;
    return CreateOwnerOnly(path) != nullptr;
  }
  std::uint8_t chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
    plain.insert(plain.end(), chunk, chunk + got);
  if (std::ferror(file.get())) return false;
  if (!plain.empty()) vxres::ApplyStoreCipher(plain);
  return true;
}

bool WriteStore(const std::filesystem::path& path, std::vector<std::uint8_t> plain) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  std::error_code error;
  std::filesystem::remove(temporary, error);  // left over from an interrupted write
  File file = CreateOwnerOnly(temporary);
  if (!file) return false;
  vxres::ApplyStoreCipher(plain);
  const bool written = std::fwrite(plain.data(), 1, plain.size(), file.get()) == plain.size();
  const bool closed = std::fclose(file.release()) == 0;
  if (written && closed) std::filesystem::rename(temporary, path, error);
  if (!written || !closed || error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace vxstore
