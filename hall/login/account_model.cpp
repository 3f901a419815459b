/*
 * Holds what the login form works with: remembered account names, the chosen server, and the user
 * name and password digest, and keeps them in the account store. The state has two homes: names,
 * flags and server lie in the login event, while login kind, user name and digest lie in the
 * application object. ToRecord and FromRecord gather and spread both parts, so a new stored field
 * must be added to each. LoadAccounts has to run before SaveAccounts, because it sets the path.
 */
#include "hall/login/account_model.h"

#include <system_error>

#include <algorithm>

#include "hall/core/app.h"
#include "hall/core/store_file.h"
#include "hall/core/text_slot.h"
#include "hall/login/server_list.h"
#include "platform/md5.h"
#include "platform/paths.h"
#include "platform/text.h"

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
  // Kept before anything can fail, so that SaveAccounts has a path even after an unsuccessful
  // load.
  storePath = path;
  const std::filesystem::path file = platform::ResolveWide(path);
  std::vector<std::uint8_t> plain;
  if (!vxstore::ReadStore(file, plain)) return false;
  if (plain.empty()) return true;
  // The old layout is recognised by its byte count alone. Such a store is deleted, not converted,
  // and the call succeeds with the state in memory unchanged.
  if (vxstore::IsOldAccountLayout(plain.size())) {
    std::error_code error;
    std::filesystem::remove(file, error);
    return true;
  }
  // Filled from the current state first, so anything ParseAccounts does not set keeps its value
  // when the record is spread again.
  vxstore::AccountRecord record = ToRecord();
  vxstore::ParseAccounts(plain, record);
  FromRecord(record);
  return true;
}

bool CVXLoginEvent::SaveAccounts() {
  if (storePath.empty()) return false;
  vxstore::AccountRecord record = ToRecord();
  // The digest logs in as well as the password does: it is kept only when the person asked for that.
  if (savePassword == 0) record.passwordDigest = {};
  return vxstore::WriteStore(platform::ResolveWide(storePath), vxstore::SerializeAccounts(record));
}

bool CVXLoginEvent::LoadServerList(const std::u16string& packPath) {
  // The leading :: is needed: without it the name would mean this method, not the free function.
  return ::LoadServerList(packPath, serverTable);
}

// The list follows the application's loginKind, which SetUserName changes, so set the user before
// remembering or forgetting names. Every kind other than 0 shares the second list.
std::vector<std::u16string>& CVXLoginEvent::CurrentNames() {
  return GetApp()->loginKind == 0 ? kind0Names : kind1Names;
}

void CVXLoginEvent::FillAccountBox(ui::ControlRef combo) const {
  combo.ClearItems();
  for (const std::u16string& name : kind0Names) combo.AddItem(name);
  combo.SetSelection(0);
}

void CVXLoginEvent::RememberAccounts(ui::ControlRef combo) {
  constexpr int kMostRemembered = 20;
  std::vector<std::u16string>& names = CurrentNames();
  names.clear();
  // The limit counts entries looked at, not names kept: of 25 entries the first 20 are examined,
  // and if 3 of those are too short, 17 remain.
  const int count = std::min(combo.ItemCount(), kMostRemembered);
  for (int i = 0; i < count; ++i) {
    std::u16string item = combo.ItemText(i);
    if (item.size() >= vxstore::kShortestNameKept) names.push_back(std::move(item));
  }
}

void CVXLoginEvent::ForgetAccount(std::u16string_view name) {
  std::vector<std::u16string>& names = CurrentNames();
  const std::string narrow = ToNarrow(name);
  const auto found = std::find_if(names.begin(), names.end(),
                                  [&](const std::u16string& kept) { return ToNarrow(kept) == narrow; });
  if (found != names.end()) names.erase(found);
}

void CVXLoginEvent::SetUserName(std::u16string_view name, std::int32_t kind) {
  CVXApp& app = *GetApp();
  SetSlotText(app.userName, name);
  app.loginKind = kind;
}

std::u16string CVXLoginEvent::GetUserName() const {
  return SlotText(GetApp()->userName);
}

void CVXLoginEvent::SetServer(std::u16string_view name, std::int32_t index) {
  SetSlotText(serverName, name);
  serverIndex = index;
}

void CVXLoginEvent::SetPassword(std::u16string_view text) {
  CVXApp& app = *GetApp();
  const std::u16string held = SlotText(app.passwordDigest);
  // GetPassword hands out the digest, so a form filled from it may pass the same text back.
  // Hashing that again would replace the digest with a digest of itself.
  if (!held.empty() && text == held) return;
  SetSlotText(app.passwordDigest, CVXMD5(ToNarrow(text).c_str()).HexDigest());
}

std::u16string CVXLoginEvent::GetPassword() const {
  return SlotText(GetApp()->passwordDigest);
}

std::optional<CVXLoginEvent::Address> CVXLoginEvent::ChosenServerAddress() const {
  // The lookup goes by name alone; serverIndex plays no part. A name missing from the table, or a
  // table not loaded yet, gives no address.
  const auto found = serverTable.find(SlotText(serverName));
  if (found == serverTable.end()) return std::nullopt;
  Address address;
  SplitHostPort(found->second, address.host, address.port);
  return address;
}

void CVXLoginEvent::OnLoginServerConnected() {
  CVXApp& app = *GetApp();
  app.PostEvent(MakeMessageEvent(MSG_LOGIN_CONNECTED));
  // A copy taken on connecting: a later SetServer changes the choice but not the name the
  // application holds.
  app.serverName = SlotText(serverName);
}
