// Whole files read only when they are regular files: a name that leads to a device (/dev/zero never ends), a
// named pipe (opening one waits for a writer) or a folder is refused at once instead of hanging the reader.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

// The bytes of the regular file at `path`, at most `maxSize` (below SIZE_MAX) of them. False with the reason
// in `problem` (when given): no such file, not a regular file, larger than `maxSize`, or the system's read
// error.
bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes, std::size_t maxSize,
                     std::string* problem = nullptr);

}  // namespace platform
