// The hall program's start-up, from the single-instance check to the end of the main phase.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include <vx/build_settings.h>

class CVXApp;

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

// Wires the application object to the rest of the hall: the connections report to the login exchanges, the
// keep-alive timer sends on the hall and game connections, and a return to the login starts `loginProgram`
// (empty: nothing).
void ConnectApplication(CVXApp& app, std::filesystem::path loginProgram);
// The end of the process, before the application object goes: its timers first, so that no keep-alive runs
// on a connection being closed, then the connections.
void ReleaseApplication(CVXApp& app);

// The whole run of the hall program with the arguments after the program name. Always 0.
// `program` is the name the hall was invoked as (see HallProgram).
int HallMain(const std::filesystem::path& program, const std::vector<std::string_view>& arguments);
