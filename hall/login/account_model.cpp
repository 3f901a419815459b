#include "hall/login/account_model.h"

#include <system_error>

#include "hall/core/app.h"
#include "hall/core/store_file.h"
#include "platform/paths.h"

vxstore::AccountRecord CVXLoginEvent::ToRecord() const {
  const CVXApp& app = *GetApp();
  vxstore::AccountRecord record;
  record.kind0Names = kind0Names;
  record.kind1Names = kind1Names;
  record.savePassword = savePassword;
  record.autoLogin = autoLogin;
  record.loginKind = app.loginKind;
  record.userName = app.userName;
  record.passwordDigest = app.passwordDigest;
  record.serverName = serverName;
  record.serverIndex = serverIndex;
  return record;
}

void CVXLoginEvent::FromRecord(const vxstore::AccountRecord& record) {
  CVXApp& app = *GetApp();
  kind0Names = record.kind0Names;
  kind1Names = record.kind1Names;
  savePassword = record.savePassword;
  autoLogin = record.autoLogin;
  app.loginKind = record.loginKind;
  app.userName = record.userName;
  app.passwordDigest = record.passwordDigest;
  serverName = record.serverName;
  serverIndex = record.serverIndex;
}

bool CVXLoginEvent::LoadAccounts(const std::u16string& path) {
  storePath = path;
  const std::filesystem::path file = platform::ResolveWide(path);
  std::vector<std::uint8_t> plain;
  if (!vxstore::ReadStore(file, plain)) return false;
  if (plain.empty()) return true;
  if (vxstore::IsOldAccountLayout(plain.size())) {
    std::error_code error;
    std::filesystem::remove(file, error);
    return true;
  }
  vxstore::AccountRecord record = ToRecord();
  vxstore::ParseAccounts(plain, record);
  FromRecord(record);
  return true;
}

bool CVXLoginEvent::SaveAccounts() {
  if (storePath.empty()) return false;
  return vxstore::WriteStore(platform::ResolveWide(storePath), vxstore::SerializeAccounts(ToRecord()));
}
