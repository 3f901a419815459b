// A mono 16-bit PCM WAV file in memory: the hall's silent start-up sound, and the tones of the tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace media {

std::string MonoPcmWav(std::span<const std::int16_t> samples, std::uint32_t rate);

}  // namespace media
