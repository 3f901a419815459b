// The updater program: its application object, its command line and its start-up.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CUpdateApp {
 public:
  // Set by the run when a self-update is to follow the window; read once the window has ended.
  std::string selfUpdatePending;
};

// "-a" (exactly, as the first argument): hall mode. "-g" and a game identifier A_B: game mode, split at the
// first '_' (without one, or with it first, the whole text is the mode and the game name is empty). "-g"
// without an identifier is refused like anything else.
struct UpdaterMode {
  std::string modeArg;
  std::string gameName;
};
std::optional<UpdaterMode> ParseUpdaterArguments(const std::vector<std::string>& arguments);

// The whole program; `publicKeyHex` is the publisher key that new programs must be signed with.
int UpdaterMain(int argc, char** argv, std::string_view publicKeyHex);
