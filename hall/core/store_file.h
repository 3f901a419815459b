// The file side of the two enciphered stores: read and decipher whole, encipher and replace whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vxstore {

// Reads and deciphers the whole store into `plain`. A missing store is created empty (readable by its owner
// only) and reads as no bytes. False when the store can neither be read nor created.
bool ReadStore(const std::filesystem::path& path, std::vector<std::uint8_t>& plain);

// Enciphers `plain` and writes it to a temporary file in the same folder, readable by its owner only from
// its first byte and flushed to disk, which then replaces `path` in one step: an interrupted write or a crash
// of the machine leaves the old store or the new one, never an empty one.
bool WriteStore(const std::filesystem::path& path, std::vector<std::uint8_t> plain);

}  // namespace vxstore
