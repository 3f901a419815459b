// vxserver: the development platform server. See README.md for the commands and the protocol.
#include <sodium.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <asio.hpp>

#include "platform/md5.h"
#include "platform/text.h"
#include "tools/vxserver/account_database.h"
#include "tools/vxserver/platform_server.h"
#include "vx/build_settings.h"

namespace {

// Usage prints this to standard error after a mistake, and main prints it to standard output for
// --help. An option with a value that is added here must also go into kValueOptions, or Parse
// refuses it.
constexpr const char* kUsage =
    "usage:\n"
    "  vxserver [serve] [--data DIR] [--listen ADDRESS] [--advertise HOST] [--login-port N]\n"
    "           [--register-port N] [--hall-port N] [--picture-port N] [--ports-file FILE]\n"
    "  vxserver accounts add NAME PASSWORD [NICKNAME] [--money N] [--data DIR]\n"
    "  vxserver accounts ban NAME [--data DIR]\n"
    "  vxserver accounts unban NAME [--data DIR]\n"
    "  vxserver accounts list [--data DIR]\n";

// Prints the problem, if there is one, and then the usage text, both to standard error. The result
// 2 becomes the exit code, while a request that was understood but could not be met, such as
// adding a name already taken, ends with 1.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "vxserver: " << problem << "\n";
  std::cerr << kUsage;
  return 2;
}

// Positional words and --name value options of a command line.
struct Arguments {
  // words[0] is the command; for accounts, words[1] is the action and words[2] the account name.
  std::vector<std::string> words;
  // Keyed by the name without its dashes; an option given twice keeps the later value.
  std::map<std::string, std::string> options;
  std::string problem;
  bool help = false;
  bool version = false;
};

// The options that take a value; any other is refused.
const std::set<std::string> kValueOptions = {"data",         "listen",        "advertise",
                                             "login-port",   "register-port", "hall-port",
                                             "picture-port", "ports-file",    "money"};

// Words and options may be mixed in any order. The argument after an option is its value as it
// stands, so "--money -5" stores "-5". The form "--data=DIR" is refused, because "data=DIR" is not
// in kValueOptions.
Arguments Parse(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc && arguments.problem.empty(); ++i) {
    const std::string word = argv[i];
    if (word == "--help" || word == "-h") {
      arguments.help = true;
    } else if (word == "--version") {
      arguments.version = true;
    } else if (word.rfind("--", 0) != 0) {
      arguments.words.push_back(word);
    } else if (!kValueOptions.contains(word.substr(2))) {
      arguments.problem = "unknown option " + word;
    } else if (i + 1 < argc) {
      // Stepping i here keeps the value from being read again as a word.
      arguments.options[word.substr(2)] = argv[++i];
    } else {
      arguments.problem = "the option " + word + " needs a value";
    }
  }
  return arguments;
}

// Accepts the text only if all of it is one decimal number within low..high. from_chars stops at
// the first character it cannot use, so comparing end with the end of the text is what refuses
// "80x". Empty text and a leading plus are refused too. With 0..65535, "65535" passes and "65536"
// does not.
std::optional<long> Number(const std::string& text, long low, long high) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

std::string Option(const Arguments& arguments, const std::string& name, const std::string& fallback) {
  const auto found = arguments.options.find(name);
  return found == arguments.options.end() ? fallback : found->second;
}

std::filesystem::path DataFolder(const Arguments& arguments) {
  return Option(arguments, "data", "vxserver-data");
}

// Returns null and fills problem when the database cannot be opened. A folder that could not be
// created is not reported here: the open that follows fails and supplies the message.
std::unique_ptr<vxserver::AccountDatabase> OpenAccounts(const std::filesystem::path& folder,
                                                        std::string& problem) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  auto accounts = std::make_unique<vxserver::AccountDatabase>(folder / "accounts.sqlite");
  if (!accounts->IsOpen()) {
    // The text is built before reset, which destroys the object that holds the error.
    problem = "cannot open " + (folder / "accounts.sqlite").string() + ": " + accounts->Error();
    accounts.reset();
  }
  return accounts;
}

int Accounts(const Arguments& arguments) {
  if (arguments.words.size() < 2) return Usage("accounts needs add, ban, unban or list");
  std::string problem;
  std::unique_ptr<vxserver::AccountDatabase> accounts = OpenAccounts(DataFolder(arguments), problem);
  if (!accounts) return Usage(problem);
  const std::string& action = arguments.words[1];

  if (action == "add") {
    if (arguments.words.size() < 4) return Usage("accounts add needs a name and a password");
    vxserver::Account account;
    account.name = arguments.words[2];
    // Without a fourth word the nickname is the account name, so it can also collide with a
    // nickname in use.
    account.nickname = arguments.words.size() > 4 ? arguments.words[4] : account.name;
    // The client sends the MD5 of the password's ANSI bytes.
    account.digest = CVXMD5(platform::Utf8ToAnsi(arguments.words[3]).c_str()).HexDigestA();
    const std::optional<long> money = Number(Option(arguments, "money", "0"), INT32_MIN, INT32_MAX);
    if (!money) return Usage("--money needs a 32-bit number");
    account.money = static_cast<std::int32_t>(*money);
    // Each result returns, so an add does not run on into the tests below. Add has set the id by
    // the time it is printed.
    switch (accounts->Add(account)) {
      case vxserver::AccountDatabase::AddResult::kAdded:
        std::cout << "added " << account.name << " with id " << account.id << "\n";
        return 0;
      case vxserver::AccountDatabase::AddResult::kNameTaken:
        std::cerr << "vxserver: the name " << account.name << " is taken\n";
        return 1;
      case vxserver::AccountDatabase::AddResult::kNicknameTaken:
        std::cerr << "vxserver: the nickname " << account.nickname << " is taken\n";
        return 1;
      case vxserver::AccountDatabase::AddResult::kFailed:
        std::cerr << "vxserver: the account could not be stored\n";
        return 1;
    }
  }
  if (action == "ban" || action == "unban") {
    if (arguments.words.size() < 3) return Usage("accounts " + action + " needs a name");
    if (!accounts->SetBanned(arguments.words[2], action == "ban")) {
      std::cerr << "vxserver: no account " << arguments.words[2] << "\n";
      return 1;
    }
    // "ban" gives "banned" and "unban" gives "unbanned".
    std::cout << action << "ned " << arguments.words[2] << "\n";
    return 0;
  }
  if (action == "list") {
    for (const vxserver::Account& account : accounts->All()) {
      std::cout << account.id << "\t" << account.name << "\t" << account.nickname << "\tmoney "
                << account.money << (account.banned ? "\tbanned" : "") << "\n";
    }
    return 0;
  }
  return Usage("unknown accounts action " + action);
}

int Serve(const Arguments& arguments) {
  vxserver::ServerConfig config;
  config.dataFolder = DataFolder(arguments);
  config.listenAddress = Option(arguments, "listen", config.listenAddress);
  config.advertisedHost = Option(arguments, "advertise", config.advertisedHost);
  // The pairs hold pointers into config, so a parsed port is written straight to its field. The
  // field's default serves as the fallback text, which leaves it unchanged when the option is
  // absent. Port 0 is allowed and lets the system choose a free port.
  for (const auto& [name, port] :
       {std::pair{"login-port", &config.loginPort}, std::pair{"register-port", &config.registerPort},
        std::pair{"hall-port", &config.hallPort}, std::pair{"picture-port", &config.picturePort}}) {
    const std::optional<long> value = Number(Option(arguments, name, std::to_string(*port)), 0, 65535);
    if (!value) return Usage(std::string("--") + name + " needs a port number");
    *port = static_cast<std::uint16_t>(*value);
  }
  std::string problem;
  std::unique_ptr<vxserver::AccountDatabase> accounts = OpenAccounts(config.dataFolder, problem);
  if (!accounts) return Usage(problem);

  // Declared after the accounts and before the server. At the end the server is destroyed first,
  // then the io_context with the handlers and sessions it still holds, and the accounts last.
  asio::io_context io;
  vxserver::PlatformServer server(io, config, *accounts,
                                  [](const std::string& line) { std::cout << line << std::endl; });
  if (!server.Error().empty()) {
    std::cerr << "vxserver: " << server.Error() << "\n";
    return 1;
  }
  if (config.listenAddress != "127.0.0.1" && config.listenAddress != "::1") {
    std::cerr << "vxserver: warning: listening on " << config.listenAddress
              << ", reachable from other machines\n";
  }
  // Asks the server for the ports really bound, so a port given as 0 appears here with the number
  // the system chose, as in "login=40123".
  std::string ports;
  for (vxserver::Role role :
       {vxserver::Role::kLogin, vxserver::Role::kRegister, vxserver::Role::kHall, vxserver::Role::kPicture}) {
    ports += std::string(vxserver::RoleName(role)) + "=" + std::to_string(server.Port(role)) + "\n";
  }
  std::cout << "vxserver listening on " << config.listenAddress << "\n" << ports << std::flush;
  // The listeners are already open here, so a program that waits for this file can connect at
  // once; its connection stays in the backlog until io.run accepts it.
  if (const std::string file = Option(arguments, "ports-file", ""); !file.empty()) {
    // Written whole under a temporary name, so that a reader never sees half of it.
    const std::string partial = file + ".part";
    std::ofstream(partial) << ports;
    std::filesystem::rename(partial, file);
  }

  asio::signal_set stop(io, SIGINT, SIGTERM);
  // Stopping makes io.run return without finishing the open connections.
  stop.async_wait([&io](asio::error_code, int) { io.stop(); });
  io.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the server draws login keys from libsodium. A negative result means the
  // library cannot be used.
  if (sodium_init() < 0) return 1;
  const Arguments arguments = Parse(argc, argv);
  // Checked before help and version, so "--help --bogus" reports the unknown option and ends with
  // 2.
  if (!arguments.problem.empty()) return Usage(arguments.problem);
  if (arguments.help) {
    std::cout << kUsage;
    return 0;
  }
  if (arguments.version) {
    std::cout << "vxserver (vxclient) " << vx::settings::kVersion << "\n";
    return 0;
  }
  if (!arguments.words.empty() && arguments.words[0] == "accounts") return Accounts(arguments);
  if (arguments.words.empty() || (arguments.words.size() == 1 && arguments.words[0] == "serve"))
    return Serve(arguments);
  return Usage("unknown command " + arguments.words[0]);
}
