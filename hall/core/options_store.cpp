/*
 * Keeps one options record for the whole process and moves it to and from info.db in a fixed
 * 44-byte layout. The global functions hand that record and the store's path to the vxstore
 * functions, which take both as parameters and so work on other files and records too. Loading
 * runs ReadStore, then ParseOptions; saving runs SerializeOptions, then WriteStore. Parsing and
 * serializing must name the fields in the same order and widths, since nothing in the bytes marks
 * where a field starts.
 */
#include "hall/core/options_store.h"

#include <algorithm>
#include <vector>

#include "hall/core/store_file.h"
#include "platform/little_endian.h"
#include "platform/paths.h"

core::OptionsRecord& Options() {
  static core::OptionsRecord options;
  return options;
}

bool LoadOptions() {
  return vxstore::LoadOptionsFrom(vxstore::OptionsPath(), Options());
}

bool SaveOptions() {
  return vxstore::SaveOptionsTo(vxstore::OptionsPath(), Options());
}

void StoreOptions() {
  vxstore::StoreOptionsAt(vxstore::OptionsPath(), Options());
}

namespace vxstore {

void ParseOptions(std::span<const std::uint8_t> plain, core::OptionsRecord& options) {
  std::array<std::uint8_t, kOptionsBytes> bytes{};
  std::copy_n(plain.begin(), std::min(plain.size(), bytes.size()), bytes.begin());
  const std::uint8_t* at = bytes.data();
  // Both readers advance the shared cursor, so the order of the assignments below is the layout:
  // nWidth at 0, nHeight at 4, four switches from 8, nSkin at 12, four switches from 16, nEscape
  // at 20, nWage at 24, szPass from 28 to 43.
  const auto int32 = [&at] {
    const auto value = static_cast<std::int32_t>(platform::ReadU32(at));
    at += 4;
    return value;
  };
  const auto byte = [&at] { return *at++; };
  options.nWidth = int32();
  options.nHeight = int32();
  options.bBkSound = byte();
  options.bGBkSound = byte();
  options.bGameSound = byte();
  options.bAni = byte();
  options.nSkin = int32();
  options.bOne = byte();
  options.bTwo = byte();
  options.bTwoUp = byte();
  options.bNo = byte();
  options.nEscape = int32();
  options.nWage = int32();
  for (char16_t& unit : options.szPass) {
    unit = static_cast<char16_t>(platform::ReadU16(at));
    at += 2;
  }
  options.szPass.back() = u'\0';
  if (options.nWidth < 1) options.nWidth = kDefaultWidth;
  if (options.nHeight < 1) options.nHeight = kDefaultHeight;
}

std::array<std::uint8_t, kOptionsBytes> SerializeOptions(const core::OptionsRecord& options) {
  std::vector<std::uint8_t> out;
  out.reserve(kOptionsBytes);
  const auto int32 = [&out](std::int32_t value) {
    platform::AppendU32(out, static_cast<std::uint32_t>(value));
  };
  int32(options.nWidth);
  int32(options.nHeight);
  out.insert(out.end(), {options.bBkSound, options.bGBkSound, options.bGameSound, options.bAni});
  int32(options.nSkin);
  out.insert(out.end(), {options.bOne, options.bTwo, options.bTwoUp, options.bNo});
  int32(options.nEscape);
  int32(options.nWage);
  for (std::size_t k = 0; k < options.szPass.size(); ++k) {
    platform::AppendU16(out,
                        k + 1 < options.szPass.size() ? static_cast<std::uint16_t>(options.szPass[k]) : 0);
  }
  std::array<std::uint8_t, kOptionsBytes> bytes{};
  // The copy fits only while the fields add up to kOptionsBytes: 5 numbers of 4 bytes, 8 switches
  // and 8 units of 2 bytes give 20 + 8 + 16 = 44. A new field must raise the constant too, or this
  // writes past the array.
  std::copy(out.begin(), out.end(), bytes.begin());
  return bytes;
}

std::filesystem::path OptionsPath() {
  return platform::Resolve("info.db");
}

bool LoadOptionsFrom(const std::filesystem::path& path, core::OptionsRecord& options) {
  std::vector<std::uint8_t> plain;
  if (!ReadStore(path, plain)) return false;
  // No bytes must not reach ParseOptions, which would read them as 44 zeros and clear the switches
  // and szPass.
  if (!plain.empty()) ParseOptions(plain, options);
  return true;
}

bool SaveOptionsTo(const std::filesystem::path& path, const core::OptionsRecord& options) {
  const std::array<std::uint8_t, kOptionsBytes> bytes = SerializeOptions(options);
  return WriteStore(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

bool StoreOptionsAt(const std::filesystem::path& path, core::OptionsRecord& options) {
  const core::OptionsRecord kept = options;
  // The load proves that the store can be read, but overwrites `options`, hence the copy put back
  // below. When it fails nothing was parsed, so the record is unchanged.
  if (!LoadOptionsFrom(path, options)) return false;
  options = kept;
  return SaveOptionsTo(path, options);
}

}  // namespace vxstore
