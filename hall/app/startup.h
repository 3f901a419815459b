// The hall program's start-up, from the single-instance check to the end of the main phase.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <vx/build_settings.h>

class CVXApp;
namespace ui {
class Dialog;
}

// True when an argument is a switch whose first letter after the dash is `letter` ("-nx" counts as "-n";
// "/n" is no switch).
bool HasSwitch(const std::vector<std::string_view>& arguments, char letter);

// Moves Update\Update.exe of the application folder over the updater when its publisher signature verifies
// with the key (hexadecimal; the build's publisher key by default), and deletes it in either case. Failures
// are ignored.
void ReplaceUpdater(std::string_view publisherKeyHex = vx::settings::kPublisherKeyHex);

// Starts the updater with "-a"; when it cannot be started, tells the user so. The hall then exits.
void HandOffToUpdater();

// The hall's own program file, which a return to the login starts again: the running executable's file in
// the application folder. The name it was invoked as (argv[0], which may be a link of another name or
// anything its starter chose) counts only when the running file cannot be read.
std::filesystem::path HallProgram(const std::filesystem::path& invokedAs);

// The login dialog of the login phase, made and shown with the show command; null when it cannot be made.
std::unique_ptr<ui::Dialog> MakeLoginDialog(int showCommand);

// Wires the application object to the rest of the hall: the connections report to the login exchanges, the
// keep-alive timer sends on the hall and game connections, and a return to the login starts `loginProgram`
// (empty: nothing).
void ConnectApplication(CVXApp& app, std::filesystem::path loginProgram);
// The end of the process, before the application object goes: its timers first, so that no keep-alive runs
// on a connection being closed, then the connections.
void ReleaseApplication(CVXApp& app);

// The answer to --help (the usage on standard output), --version, or any other option of two dashes (a
// message and the usage on standard error): the exit status; nothing for a command line the hall runs with.
// Single-dash switches keep the platform's rule: only the letter after the dash counts, and unknown ones are
// passed over.
std::optional<int> AnswerCommandLine(const std::vector<std::string_view>& arguments);

// The whole run of the hall program with the arguments after the program name: 0, or the status of
// AnswerCommandLine.
// `program` is the name the hall was invoked as (see HallProgram).
int HallMain(const std::filesystem::path& program, const std::vector<std::string_view>& arguments);
