// CVXLoginEvent: the login dialog's account model — the remembered account names, the save-password and
// auto-login choices and the chosen server — and its store config.db.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hall/core/account_store.h"
#include "ui/control.h"

class CVXLoginEvent {
 public:
  CVXLoginEvent() = default;
  virtual ~CVXLoginEvent() = default;

  // Reads config.db at the full `path` into the model and into the application object's login kind, user
  // name and password digest. False only when the store can be neither opened nor created.
  bool LoadAccounts(const std::u16string& path);
  // Writes the model and the application object's login fields to the path of the last LoadAccounts.
  bool SaveAccounts();
  // Fills the server table from the pack's server.luac; false when the pack or the entry is missing.
  bool LoadServerList(const std::u16string& packPath);

  // The remembered names of the application object's login kind (kind 0: list 1, any other: list 2).
  std::vector<std::u16string>& CurrentNames();
  // Empties the combo box, adds the names of list 1 in order and selects the first.
  void FillAccountBox(ui::ControlRef combo) const;
  // The current kind's list becomes the box's first 20 items, without those of 3 characters or fewer.
  void RememberAccounts(ui::ControlRef combo);
  // Removes the first name of the current kind's list equal to `name` in its ANSI form.
  void ForgetAccount(std::u16string_view name);

  // The login fields of the application object.
  void SetUserName(std::u16string_view name, std::int32_t kind);
  std::u16string GetUserName() const;
  void SetServer(std::u16string_view name, std::int32_t index);
  // A text equal to the digest already held keeps it (a saved digest shown in the password box); any other
  // text is replaced by the MD5 digest of its ANSI bytes, so the plain password is never kept.
  void SetPassword(std::u16string_view text);
  std::u16string GetPassword() const;

  // The address of the chosen server in the table, split into host and port; none when it is not there.
  struct Address {
    std::string host;
    std::uint16_t port = 0;
  };
  std::optional<Address> ChosenServerAddress() const;
  // The login connection to the chosen server is made: queues MSG_LOGIN_CONNECTED and records the server's
  // name in the application object.
  void OnLoginServerConnected();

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
