// What the tests that start hallrun share: a shell command run to its end, with what it wrote and how it
// ended. Test code only.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace hallrun_testing {

struct CommandOutput {
  std::string output;
  int status;  // the exit status; -1 when the command did not exit by itself
};

// Runs `command` through the shell and collects its standard output (the command redirects what else it
// wants).
inline CommandOutput RunForOutput(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, read);
  const int status = pclose(pipe);
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace hallrun_testing
