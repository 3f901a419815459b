// Files only their owner may read (the account stores), written so that neither another user nor a crash of
// the machine sees them half made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace platform {

// Creates `path` new and empty, readable and writable by its owner only from its first byte, whatever the
// umask. False when it exists or cannot be made.
bool CreatePrivateFile(const std::filesystem::path& path);

// Replaces `path` whole with `bytes`: they go to `temporary` (made as CreatePrivateFile does, and removed on
// failure), which is flushed to disk, renamed over `path`, and the folder flushed so that the rename
// survives a crash too. An interrupted write leaves the old file as it was.
bool ReplacePrivateFile(const std::filesystem::path& path, const std::filesystem::path& temporary,
                        std::span<const std::uint8_t> bytes);

}  // namespace platform
