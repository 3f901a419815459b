// The options record of the hall window and its store info.db: the record's 44 bytes, enciphered.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

namespace core {

// The options record, in its stored order.
struct OptionsRecord {
  std::int32_t nWidth = 1024;
  std::int32_t nHeight = 724;
  std::uint8_t bBkSound = 1;
  std::uint8_t bGBkSound = 1;
  std::uint8_t bGameSound = 1;
  std::uint8_t bAni = 1;
  std::int32_t nSkin = 1;
  // Four switches that only the scripts read and set (VXGame.OpationInfo and SaveOpation under these keys);
  // the hall gives them no meaning of its own, so they keep the scripts' names.
  std::uint8_t bOne = 1;
  std::uint8_t bTwo = 1;
  std::uint8_t bTwoUp = 1;
  std::uint8_t bNo = 1;
  std::int32_t nEscape = 0;
  std::int32_t nWage = 0;
  std::array<char16_t, 8> szPass{};  // at most 7 characters and the terminator

  bool operator==(const OptionsRecord&) const = default;
};

}  // namespace core

// The process-wide options record.
core::OptionsRecord& Options();

// Reads info.db of the application folder over the options record; false when it cannot be opened (a missing
// store is created empty and changes nothing).
bool LoadOptions();
// Writes the options record to info.db of the application folder.
bool SaveOptions();
// Makes the current options permanent: keeps them, loads the store (so it must open), and saves them back.
void StoreOptions();

namespace vxstore {

inline constexpr std::size_t kOptionsBytes = 44;
inline constexpr std::int32_t kDefaultWidth = 1024;
inline constexpr std::int32_t kDefaultHeight = 724;

// The first 44 bytes of `plain` (missing bytes count as zero) replace the record; a width or height below 1
// becomes the default.
void ParseOptions(std::span<const std::uint8_t> plain, core::OptionsRecord& options);
std::array<std::uint8_t, kOptionsBytes> SerializeOptions(const core::OptionsRecord& options);

std::filesystem::path OptionsPath();  // info.db in the application folder
bool LoadOptionsFrom(const std::filesystem::path& path, core::OptionsRecord& options);
bool SaveOptionsTo(const std::filesystem::path& path, const core::OptionsRecord& options);
bool StoreOptionsAt(const std::filesystem::path& path, core::OptionsRecord& options);

}  // namespace vxstore
