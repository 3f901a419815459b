// CVXLoginEvent: the login dialog's account model — the remembered account names, the save-password and
// auto-login choices and the chosen server — and its store config.db.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hall/core/account_store.h"

class CVXLoginEvent {
 public:
  CVXLoginEvent() = default;
  virtual ~CVXLoginEvent() = default;

  // Reads config.db at the full `path` into the model and into the application object's login kind, user
  // name and password digest. False only when the store can be neither opened nor created.
  bool LoadAccounts(const std::u16string& path);
  // Writes the model and the application object's login fields to the path of the last LoadAccounts.
  bool SaveAccounts();

  std::u16string storePath;
  std::map<std::u16string, std::string> serverTable;  // server name to "host:port" (ANSI)
  std::vector<std::u16string> kind0Names;             // remembered names for login kind 0
  std::vector<std::u16string> kind1Names;             // remembered names for the other login kind
  std::int32_t savePassword = 0;
  std::int32_t autoLogin = 0;
  std::array<char16_t, 16> serverName{};
  std::int32_t serverIndex = 0;

 private:
  vxstore::AccountRecord ToRecord() const;
  void FromRecord(const vxstore::AccountRecord& record);
};
