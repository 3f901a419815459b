/*
 * Turns the plain bytes of the account store into an AccountRecord and back. Parsing passes one
 * FieldReader through the fields in the same order in which SerializeAccounts appends them, so a
 * change of order or width on one side must be made on the other. The reader's failure is sticky:
 * after a field that does not fit, the remaining reads still run but change nothing. Writing does
 * not filter short names; they are dropped when the store is read back.
 */
#include "hall/core/account_store.h"

#include <algorithm>
#include <optional>

#include "hall/core/text_slot.h"
#include "platform/little_endian.h"

namespace vxstore {
namespace {

// Reads fields front to back; once one does not fit, every later read fails too.
class FieldReader {
 public:
  explicit FieldReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::int32_t> Int32() {
    const std::uint8_t* at = Take(4);
    if (at == nullptr) return std::nullopt;
    return static_cast<std::int32_t>(platform::ReadU32(at));
  }
  // As many UTF-16 units as `out` holds; false (and nothing changed) when they do not fit.
  bool Units(std::span<char16_t> out) {
    const std::uint8_t* at = Take(2 * out.size());
    if (at == nullptr) return false;
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = static_cast<char16_t>(platform::ReadU16(at + 2 * k));
    return true;
  }

 private:
  const std::uint8_t* Take(std::size_t length) {
    // position_ never passes the end, so the subtraction cannot wrap, while position_ + length
    // could. Without failed_, a 4-byte field could be read from the leftovers of a 26-byte slot
    // that did not fit.
    if (failed_ || length > bytes_.size() - position_) {
      failed_ = true;
      return nullptr;
    }
    const std::uint8_t* at = bytes_.data() + position_;
    position_ += length;
    return at;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

template <std::size_t N>
void ReadFixedText(FieldReader& reader, std::array<char16_t, N>& field) {
  std::array<char16_t, N> read{};
  if (!reader.Units(read)) return;
  // Only the text before the terminator counts; the slot's last unit is always the terminator.
  const auto end = std::find(read.begin(), read.end() - 1, u'\0');
  // `end` is at most the last unit, so at least that one is zeroed: 13 units of x become 12 and a
  // terminator.
  std::fill(end, read.end(), u'\0');
  field = read;
}

void ReadNames(FieldReader& reader, std::vector<std::u16string>& names) {
  const std::optional<std::int32_t> count = reader.Int32();
  if (!count) return;
  names.clear();
  // A negative count runs no pass and leaves the list empty. A huge one ends at the first slot
  // that does not fit, keeping the names read so far; nothing is reserved from the count.
  for (std::int32_t k = 0; k < *count; ++k) {
    std::array<char16_t, kNameSlotUnits> slot{};
    if (!reader.Units(slot)) return;
    std::u16string name = SlotText(slot);
    if (name.size() >= kShortestNameKept) names.push_back(std::move(name));
  }
}

void AppendUnits(std::vector<std::uint8_t>& out, std::u16string_view text, std::size_t slotUnits) {
  for (std::size_t k = 0; k < slotUnits; ++k) {
    // The last unit is written as zero whatever the text's length, so a 13-unit slot carries at
    // most 12.
    platform::AppendU16(out, k + 1 < slotUnits && k < text.size() ? static_cast<std::uint16_t>(text[k]) : 0);
  }
}

void AppendNames(std::vector<std::uint8_t>& out, const std::vector<std::u16string>& names) {
  platform::AppendU32(out, static_cast<std::uint32_t>(names.size()));
  for (const std::u16string& name : names) AppendUnits(out, name, kNameSlotUnits);
}

}  // namespace

bool IsOldAccountLayout(std::size_t length) {
  // Stores written by SerializeAccounts are 148 + 26n bytes long and leave 18, so they are never
  // taken for old ones.
  return length % kNameSlotBytes == 6;
}

void ParseAccounts(std::span<const std::uint8_t> plain, AccountRecord& record) {
  FieldReader reader(plain);
  ReadNames(reader, record.kind0Names);
  ReadNames(reader, record.kind1Names);
  if (auto value = reader.Int32()) record.savePassword = *value;
  if (auto value = reader.Int32()) record.autoLogin = *value;
  if (auto value = reader.Int32()) record.loginKind = *value & 0xFF;
  ReadFixedText(reader, record.userName);
  ReadFixedText(reader, record.passwordDigest);
  ReadFixedText(reader, record.serverName);
  if (auto value = reader.Int32()) record.serverIndex = *value & 0xFF;
}

std::vector<std::uint8_t> SerializeAccounts(const AccountRecord& record) {
  std::vector<std::uint8_t> out;
  out.reserve(8 + kAccountTailBytes + kNameSlotBytes * (record.kind0Names.size() + record.kind1Names.size()));
  AppendNames(out, record.kind0Names);
  AppendNames(out, record.kind1Names);
  platform::AppendU32(out, static_cast<std::uint32_t>(record.savePassword));
  platform::AppendU32(out, static_cast<std::uint32_t>(record.autoLogin));
  platform::AppendU32(out, static_cast<std::uint32_t>(record.loginKind));
  AppendUnits(out, SlotText(record.userName), record.userName.size());
  AppendUnits(out, SlotText(record.passwordDigest), record.passwordDigest.size());
  AppendUnits(out, SlotText(record.serverName), record.serverName.size());
  platform::AppendU32(out, static_cast<std::uint32_t>(record.serverIndex));
  return out;
}

}  // namespace vxstore
