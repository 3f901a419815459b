// Settings-file text of any shape: lookups never fail, and an accepted write reads back while every other
// key keeps its value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "platform/profile.h"
#include "platform/text.h"

namespace {

// Cuts blanks from both ends only, so " \tMy Key\r" gives "My Key"; an all-blank text comes back
// empty. The result is a view into the caller's bytes.
std::string_view Trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  return platform::AnsiEqualsNoCase(Trim(a), Trim(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string section = input.ConsumeRandomLengthString(16);
  std::string key = input.ConsumeRandomLengthString(16);
  std::string value = input.ConsumeRandomLengthString(32);
  std::string otherSection = input.ConsumeRandomLengthString(16);
  std::string otherKey = input.ConsumeRandomLengthString(16);
  // Takes whatever the five strings left, so it has to come last; moving a Consume call changes
  // what a saved input means.
  platform::ProfileText text(input.ConsumeRemainingBytesAsString());

  std::optional<std::string> otherBefore;
  if (auto found = text.Find(otherSection, otherKey)) otherBefore = std::string(*found);
  (void)text.Find(section, key);

  platform::ProfileText edited = text;
  if (!edited.Set(section, key, value)) return 0;

  // What a file holding only this value would read.
  platform::ProfileText alone("[s]\nk=" + value + "\n");
  // Compares two reads, not the raw value, so a change the reader makes to the text counts alike
  // on both sides.
  if (edited.Find(section, key) != alone.Find("s", "k")) std::abort();
  // When both names match, as " Key" and "key" do, the write was meant to change that entry.
  // Otherwise a key absent before must also be absent after.
  if (!(SameName(section, otherSection) && SameName(key, otherKey))) {
    std::optional<std::string> otherAfter;
    if (auto found = edited.Find(otherSection, otherKey)) otherAfter = std::string(*found);
    if (otherAfter != otherBefore) std::abort();
  }
  return 0;
}
