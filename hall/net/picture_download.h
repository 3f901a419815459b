// Saving downloaded bytes (pictures from the picture server) as files below DownLoad\ of the application
// folder.
#pragma once

#include <cstdint>
#include <string_view>

#include "hall/net/packet.h"

// Takes `length` bytes from the packet at its readPos (advancing it) and writes them to the file `ansiName`
// in the download folder of `folderNumber` (0 Head, 1 Hall, 2 Game, any other DownLoad itself), creating the
// folders and replacing the file. False when the name is not a plain file name (empty, a separator, a drive,
// "." or ".."), the length is negative or beyond a packet's size, or not every byte was written.
bool SaveDownload(std::int32_t folderNumber, std::string_view ansiName, std::int32_t length,
                  CVXPacket& packet);
