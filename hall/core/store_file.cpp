/*
 * Loads a whole enciphered store into memory and writes one back through a temporary file. Both
 * directions make the same ApplyStoreCipher call, so the cipher has to undo itself.
 */
#include "hall/core/store_file.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include "hall/res/crypt.h"
#include "platform/private_file.h"

namespace vxstore {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool ReadStore(const std::filesystem::path& path, std::vector<std::uint8_t>& plain) {
  plain.clear();
  File file(std::fopen(path.c_str(), "rbe"));
  if (!file) {
    std::error_code error;
    // Only a missing file may be created; one that exists but cannot be opened is an error.
    if (std::filesystem::exists(path, error)) return false;
    return platform::CreatePrivateFile(path);
  }
  std::uint8_t chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
    plain.insert(plain.end(), chunk, chunk + got);
  // fread returns 0 at the end and on failure alike. This check keeps a partly read store from
  // passing as complete.
  if (std::ferror(file.get())) return false;
  if (!plain.empty()) vxres::ApplyStoreCipher(plain);
  return true;
}

bool WriteStore(const std::filesystem::path& path, std::vector<std::uint8_t> plain) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  std::error_code error;
  std::filesystem::remove(temporary, error);  // left over from an interrupted write
  vxres::ApplyStoreCipher(plain);
  return platform::ReplacePrivateFile(path, temporary, plain);
}

}  // namespace vxstore
