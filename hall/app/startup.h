// The hall program's start-up, from the single-instance check to the end of the main phase.
#pragma once

#include <string_view>
#include <vector>

// True when an argument is a switch whose first letter after the dash is `letter` ("-nx" counts as "-n";
// "/n" is no switch).
bool HasSwitch(const std::vector<std::string_view>& arguments, char letter);

// Moves Update\Update.exe of the application folder over the updater when its publisher signature verifies,
// and deletes it in either case. Failures are ignored.
void ReplaceUpdater();

// Starts the updater with "-a"; when it cannot be started, tells the user so. The hall then exits.
void HandOffToUpdater();

// The whole run of the hall program with the arguments after the program name. Always 0.
int HallMain(const std::vector<std::string_view>& arguments);
