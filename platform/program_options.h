// The two options every program answers, whatever else its command line holds.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// When `arguments` hold --help, prints `usage` on standard output; when they hold --version, prints
// "`program` (vxclient) VERSION". Either gives the exit code 0; nullopt when neither was asked for.
std::optional<int> AnswerHelpOrVersion(const std::vector<std::string_view>& arguments,
                                       std::string_view program, std::string_view usage);

}  // namespace platform
