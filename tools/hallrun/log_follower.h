// Copies what is appended to a file to standard output, from the size the file had when following began.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

class LogFollower {
 public:
  LogFollower(std::filesystem::path file, std::FILE* out);
  // Writes the bytes added since the last call (all of a file that was started afresh), and answers them.
  std::string Copy();

 private:
  std::filesystem::path file_;
  std::FILE* out_;
  std::uintmax_t offset_ = 0;
};
