/*
 * Builds a complete WAV file in memory from 16-bit mono samples, writing numbers low byte first.
 */
#include "hall/media/wav_file.h"

namespace media {

std::string MonoPcmWav(std::span<const std::int16_t> samples, std::uint32_t rate) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string wav;
  const auto put = [&wav](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>(value >> (8 * i)));
  };
  wav += "RIFF";
  // The size excludes the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the data
  // header make 36.
  put(36 + dataBytes, 4);
  wav += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  wav += "data";
  put(dataBytes, 4);
  for (const std::int16_t sample : samples) put(static_cast<std::uint16_t>(sample), 2);
  return wav;
}

}  // namespace media
