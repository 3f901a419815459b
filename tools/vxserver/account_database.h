// The development server's accounts, kept in one SQLite file of its data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace vxserver {

struct Account {
  std::int32_t id = 0;
  std::string name;      // UTF-8
  std::string nickname;  // UTF-8
  std::string digest;    // 32 lowercase hexadecimal digits: MD5 of the password's ANSI bytes
  int sex = 1;           // 1 male, 0 female
  std::int32_t money = 0;
  bool banned = false;
  std::string city;
  std::string county;
  std::string recommender;
};

class AccountDatabase {
 public:
  enum class AddResult { kAdded, kNameTaken, kNicknameTaken, kFailed };

  // Opens (creating when missing) the database file; check IsOpen.
  explicit AccountDatabase(const std::filesystem::path& file);
  ~AccountDatabase();
  AccountDatabase(const AccountDatabase&) = delete;
  AccountDatabase& operator=(const AccountDatabase&) = delete;

  bool IsOpen() const { return db_ != nullptr; }
  const std::string& Error() const { return error_; }

  // Names are compared without ASCII case, as the Windows servers do.
  std::optional<Account> Find(std::string_view name);
  std::optional<Account> FindById(std::int32_t id);
  // The new account's id is set on success.
  AddResult Add(Account& account);
  bool SetBanned(std::string_view name, bool banned);
  std::vector<Account> All();

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
};

}  // namespace vxserver
