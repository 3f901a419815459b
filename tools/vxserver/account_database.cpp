/*
 * Keeps accounts in one SQLite table over a connection that the constructor opens and the
 * destructor closes. Each method prepares its own statement, binds the values by number and steps
 * it, and the Statement wrapper finalizes it on every way out. The reading methods share one
 * column list and one function that turns a row into an Account. A failed open leaves the reason
 * in error_ and no connection.
 */
#include "tools/vxserver/account_database.h"

#include <sqlite3.h>

#include <memory>

namespace vxserver {
namespace {

// Ids start here so that they look like the platform's and are never 0.
constexpr std::int64_t kFirstId = 10000;

// Run at every start; an existing table stays as it is, so a column added here does not reach
// older database files. NOCASE makes "Anna" and "anna" the same name (ASCII letters only), while
// nicknames differ by case.
constexpr const char* kSchema = R"(
  CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    nickname TEXT NOT NULL UNIQUE,
    digest TEXT NOT NULL,
    sex INTEGER NOT NULL DEFAULT 1,
    money INTEGER NOT NULL DEFAULT 0,
    banned INTEGER NOT NULL DEFAULT 0,
    city TEXT NOT NULL DEFAULT '',
    county TEXT NOT NULL DEFAULT '',
    recommender TEXT NOT NULL DEFAULT '');
)";

struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  // On an error SQLite leaves the pointer null, so callers test the statement and not a result
  // code.
  sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  return Statement(statement);
}

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  // The length is passed because a string_view need not end in a zero, and SQLITE_TRANSIENT makes
  // SQLite copy the text, so the view may go away after the call.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  // A NULL column gives a null pointer. The text belongs to the statement and lasts only until its
  // next step, hence the copy.
  return text != nullptr ? text : "";
}

// ReadAccount picks columns by position, so a change of order here needs the same change there.
constexpr const char* kColumns = "id, name, nickname, digest, sex, money, banned, city, county, recommender";

Account ReadAccount(sqlite3_stmt* statement) {
  Account account;
  account.id = static_cast<std::int32_t>(sqlite3_column_int64(statement, 0));
  account.name = ColumnText(statement, 1);
  account.nickname = ColumnText(statement, 2);
  account.digest = ColumnText(statement, 3);
  account.sex = sqlite3_column_int(statement, 4);
  account.money = sqlite3_column_int(statement, 5);
  account.banned = sqlite3_column_int(statement, 6) != 0;
  account.city = ColumnText(statement, 7);
  account.county = ColumnText(statement, 8);
  account.recommender = ColumnText(statement, 9);
  return account;
}

}  // namespace

AccountDatabase::AccountDatabase(const std::filesystem::path& file) {
  if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK ||
      sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails; the message has to be read
    // from it before it is closed.
    error_ = db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open the database";
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

AccountDatabase::~AccountDatabase() {
  // After a failed open db_ is null, and closing null does nothing.
  sqlite3_close(db_);
}

std::optional<Account> AccountDatabase::Find(std::string_view name) {
  // The comparison follows the column's NOCASE rule, so "ANNA" finds "anna".
  const std::string sql = std::string("SELECT ") + kColumns + " FROM accounts WHERE name = ?1";
  Statement statement = Prepare(db_, sql.c_str());
  if (!statement) return std::nullopt;
  BindText(statement.get(), 1, name);
  if (sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
  return ReadAccount(statement.get());
}

std::optional<Account> AccountDatabase::FindById(std::int32_t id) {
  const std::string sql = std::string("SELECT ") + kColumns + " FROM accounts WHERE id = ?1";
  Statement statement = Prepare(db_, sql.c_str());
  if (!statement) return std::nullopt;
  sqlite3_bind_int64(statement.get(), 1, id);
  if (sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
  return ReadAccount(statement.get());
}

// If both name and nickname are in use, the answer is kNameTaken. The UNIQUE columns stand behind
// both checks: an insert that still collides ends as kFailed. A new account starts unbanned
// whatever account.banned says, and account.id is set only on success.
AccountDatabase::AddResult AccountDatabase::Add(Account& account) {
  if (Find(account.name)) return AddResult::kNameTaken;
  Statement taken = Prepare(db_, "SELECT 1 FROM accounts WHERE nickname = ?1");
  if (!taken) return AddResult::kFailed;
  BindText(taken.get(), 1, account.nickname);
  if (sqlite3_step(taken.get()) == SQLITE_ROW) return AddResult::kNicknameTaken;

  // The new id is the highest one plus 1, but at least ?9. In an empty table MAX(id) is NULL,
  // COALESCE makes it 0 and the id is 10000; after 10004 comes 10005.
  Statement insert =
      Prepare(db_,
              "INSERT INTO accounts (id, name, nickname, digest, sex, money, city, county, recommender) "
              "VALUES ((SELECT MAX(COALESCE(MAX(id) + 1, 0), ?9) FROM accounts), ?1, ?2, ?3, ?4, ?5, "
              "?6, ?7, ?8)");
  if (!insert) return AddResult::kFailed;
  BindText(insert.get(), 1, account.name);
  BindText(insert.get(), 2, account.nickname);
  BindText(insert.get(), 3, account.digest);
  sqlite3_bind_int(insert.get(), 4, account.sex);
  sqlite3_bind_int(insert.get(), 5, account.money);
  BindText(insert.get(), 6, account.city);
  BindText(insert.get(), 7, account.county);
  BindText(insert.get(), 8, account.recommender);
  sqlite3_bind_int64(insert.get(), 9, kFirstId);
  if (sqlite3_step(insert.get()) != SQLITE_DONE) return AddResult::kFailed;
  // An INTEGER PRIMARY KEY is the rowid itself, so this is the id the insert has just chosen.
  account.id = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
  return AddResult::kAdded;
}

bool AccountDatabase::SetBanned(std::string_view name, bool banned) {
  Statement update = Prepare(db_, "UPDATE accounts SET banned = ?2 WHERE name = ?1");
  if (!update) return false;
  BindText(update.get(), 1, name);
  sqlite3_bind_int(update.get(), 2, banned ? 1 : 0);
  // An update that matches no row also ends with SQLITE_DONE, so the change count tells an unknown
  // name apart. Banning a banned account still counts as one change and returns true.
  return sqlite3_step(update.get()) == SQLITE_DONE && sqlite3_changes(db_) == 1;
}

std::vector<Account> AccountDatabase::All() {
  std::vector<Account> accounts;
  // Add gives each account an id above those present, so this order is also the order in which
  // they were added.
  const std::string sql = std::string("SELECT ") + kColumns + " FROM accounts ORDER BY id";
  Statement statement = Prepare(db_, sql.c_str());
  while (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
    accounts.push_back(ReadAccount(statement.get()));
  return accounts;
}

}  // namespace vxserver
