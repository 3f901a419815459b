// The config.db parser over arbitrary plain bytes; what it reads must survive writing and reading again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hall/app/account_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vxstore::AccountRecord record;
  vxstore::ParseAccounts(std::span(data, size), record);
  const std::vector<std::uint8_t> written = vxstore::SerializeAccounts(record);
  vxstore::AccountRecord again;
  vxstore::ParseAccounts(written, again);
  if (again.names1 != record.names1 || again.names2 != record.names2 || again.userName != record.userName ||
      again.passwordDigest != record.passwordDigest || again.serverName != record.serverName ||
      again.loginKind != record.loginKind || again.serverIndex != record.serverIndex ||
      again.savePassword != record.savePassword || again.autoLogin != record.autoLogin) {
    __builtin_trap();
  }
  return 0;
}
