// The pictures and sounds of the demo installation, drawn and synthesised by code: nothing is copied in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demoart {

// One file the generator writes, by its path relative to the output folder ('/' separators).
struct ArtFile {
  std::string path;
  std::vector<std::uint8_t> bytes;
};

// Every file of the demo's art: the dialogs' and the updater's BMP skins (magenta key pixels, 24 bits), the
// hall's PNG pictures, the head pictures the picture server hands out, a particle description, the WAV
// sounds and the desktop icon.
std::vector<ArtFile> MakeDemoArt();

// A 24-bit bottom-up BMP of 32-bit ARGB pixels (row by row from the top); pixels with alpha below 128 become
// the key colour magenta.
std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::vector<std::uint32_t>& argb);

// A 16-bit mono PCM WAV file of the samples (-1 to 1) at `rate` samples a second.
std::vector<std::uint8_t> EncodeWav(const std::vector<float>& samples, int rate);

// Writes the files below `folder`, making their folders; false with the reason when one cannot be written.
bool WriteArt(const std::filesystem::path& folder, const std::vector<ArtFile>& files, std::string& error);

}  // namespace demoart
