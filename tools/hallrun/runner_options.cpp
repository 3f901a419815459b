/*
 * Turns command-line words into a RunnerOptions and lays a text file of player fields over a
 * player record. The small parsers answer bad text with an empty optional and leave the wording to
 * ParseRunnerOptions, which knows the option being read. Both public readers stop at the first
 * input they cannot use and describe it in the caller's error string. Numbers parsed here have to
 * fill the whole value, so "10x" is refused and not read as 10.
 */
#include "tools/hallrun/runner_options.h"

#include <charconv>
#include <cmath>
#include <fstream>

#include "hall/core/player_fields.h"
#include "platform/text.h"

namespace {

// Splits at the last colon, so a host may hold colons itself: "::1:7000" gives host "::1" and port
// 7000. The host only has to be non-empty; it is not looked up or checked further.
std::optional<ServerEndpoint> ParseEndpoint(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  unsigned port = 0;
  const std::string_view digits = text.substr(colon + 1);
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (failure != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) {
    return std::nullopt;
  }
  return ServerEndpoint{std::string(text.substr(0, colon)), static_cast<std::uint16_t>(port)};
}

// Seconds from 0.001 to a day, fractions allowed, as whole milliseconds.
std::optional<std::chrono::milliseconds> ParseSeconds(std::string_view text) {
  double seconds = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The range is tested as a negated "inside", because from_chars accepts "nan" and every
  // comparison with NaN is false. Written as "below or above", the test would let NaN through to
  // llround.
  if (failure != std::errc() || end != text.data() + text.size() || !(seconds >= 0.001 && seconds <= 86400)) {
    return std::nullopt;
  }
  // Rounds to the nearest millisecond: 2.5 gives 2500 and 0.0016 gives 2. The lower bound above
  // keeps the result from becoming 0.
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// Whole mebibytes from 1 to 65536, as bytes.
std::optional<std::size_t> ParseMebibytes(std::string_view text) {
  unsigned mebibytes = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), mebibytes);
  if (failure != std::errc() || end != text.data() + text.size() || mebibytes < 1 || mebibytes > 65536) {
    return std::nullopt;
  }
  // Widened before the shift, since 4096 << 20 in a 32-bit unsigned would wrap to 0. 64 gives
  // 67108864.
  return std::size_t{mebibytes} << 20;
}

// Counts '\r' as blank because getline can leave it at the end of a line with Windows line ends.
// The result is a view into the argument's characters, so it must not outlive them.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::optional<RunnerOptions> ParseRunnerOptions(const std::vector<std::string_view>& arguments,
                                                std::string& error) {
  // A repeated option overwrites the earlier one: "--ticks 5 --ticks 9" leaves 9. Only a second
  // folder is an error.
  RunnerOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--headless") {
      options.headless = true;
    } else if (argument == "--stdlib") {
      options.standardLibraries = true;
    } else if (argument == "--no-reload") {
      options.reload = false;
    } else if (argument == "--ticks" || argument == "--player" || argument == "--hall" ||
               argument == "--picture" || argument == "--time-limit" || argument == "--memory-limit") {
      if (!hasValue) {
        error = std::string(argument) + " needs a value";
        return std::nullopt;
      }
      // Takes the next word whatever it looks like and moves i past it, so "--player --headless"
      // names a file "--headless" and leaves the headless flag alone.
      const std::string_view value = arguments[++i];
      if (argument == "--ticks") {
        std::uint64_t ticks = 0;
        const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), ticks);
        // The unsigned type makes from_chars refuse "-1", and a number beyond 64 bits fails as out
        // of range. 0 is accepted.
        if (failure != std::errc() || end != value.data() + value.size()) {
          error = "--ticks needs a whole number, not \"" + std::string(value) + "\"";
          return std::nullopt;
        }
        options.ticks = ticks;
      } else if (argument == "--time-limit") {
        options.timeLimit = ParseSeconds(value);
        if (!options.timeLimit) {
          error = "--time-limit needs seconds from 0.001 to 86400, not \"" + std::string(value) + "\"";
          return std::nullopt;
        }
      } else if (argument == "--memory-limit") {
        options.memoryLimit = ParseMebibytes(value);
        if (!options.memoryLimit) {
          error = "--memory-limit needs whole MiB from 1 to 65536, not \"" + std::string(value) + "\"";
          return std::nullopt;
        }
      } else if (argument == "--player") {
        options.playerFile = std::filesystem::path(value);
      } else {
        // Reached by whatever the option list above lets in without a branch of its own, so a new
        // option added only to that list would be read as HOST:PORT.
        std::optional<ServerEndpoint> endpoint = ParseEndpoint(value);
        if (!endpoint) {
          error = std::string(argument) + " needs HOST:PORT, not \"" + std::string(value) + "\"";
          return std::nullopt;
        }
        (argument == "--hall" ? options.hall : options.picture) = std::move(endpoint);
      }
    } else if (argument.starts_with("--")) {
      error = "unknown option " + std::string(argument);
      return std::nullopt;
    } else if (options.appFolder.empty()) {
      // An empty path means "not given yet", so an empty word counts as no folder.
      options.appFolder = std::filesystem::path(argument);
    } else {
      error = "only one application folder, not also \"" + std::string(argument) + "\"";
      return std::nullopt;
    }
  }
  if (options.appFolder.empty()) {
    error = "the application folder is missing";
    return std::nullopt;
  }
  return options;
}

void SetDefaultPlayer(CVXPlayer& player) {
  player.Assign({});
  player.SetI32(CVXPlayer::kUserId, 1);
  player.SetText(CVXPlayer::kAccountName, 13, u"hallrun");
  player.SetText(CVXPlayer::kNickName, 13, u"hallrun");
}

bool LoadPlayerFile(const std::filesystem::path& file, CVXPlayer& player, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = file.string() + ": cannot be read";
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string_view text = Trim(line);
    // '#' starts a comment only as the first character of the trimmed line; after a value it
    // belongs to the value.
    if (text.empty() || text.front() == '#') continue;
    const std::string where = file.string() + ":" + std::to_string(number) + ": ";
    // The first '=' splits the line, so "Key = a=b" has the value "a=b", and "Key =" has an empty
    // one.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      error = where + "expected Key = value";
      return false;
    }
    const std::string_view key = Trim(text.substr(0, equals));
    const std::string_view value = Trim(text.substr(equals + 1));
    const PlayerField* field = FindPlayerField(key);
    if (field == nullptr) {
      error = where + "no player field \"" + std::string(key) + "\"";
      return false;
    }
    if (field->kind == PlayerField::kText) {
      SetPlayerText(player, *field, platform::Utf8ToWide(value));
    } else {
      SetPlayerNumber(player, *field, value);
    }
  }
  return true;
}
