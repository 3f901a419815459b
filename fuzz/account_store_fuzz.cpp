// The config.db parser over arbitrary plain bytes; what it reads must survive writing and reading again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hall/core/account_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vxstore::AccountRecord record;
  // The result is not looked at: whatever the record holds after any input, even a refused one,
  // has to survive the round trip.
  vxstore::ParseAccounts(std::span(data, size), record);
  const std::vector<std::uint8_t> written = vxstore::SerializeAccounts(record);
  vxstore::AccountRecord again;
  vxstore::ParseAccounts(written, again);
  // Compares the two records, not the bytes, so input that is written back differently passes as
  // long as every field compared here is equal.
  if (again.kind0Names != record.kind0Names || again.kind1Names != record.kind1Names ||
      again.userName != record.userName || again.passwordDigest != record.passwordDigest ||
      again.serverName != record.serverName || again.loginKind != record.loginKind ||
      again.serverIndex != record.serverIndex || again.savePassword != record.savePassword ||
      again.autoLogin != record.autoLogin) {
    __builtin_trap();
  }
  return 0;
}
