// A temporary folder of one test, removed with everything in it when the test ends.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace platform::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vxplatform-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path Write(const std::filesystem::path& relative, std::string_view bytes) const {
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The text of a shell program that writes its arguments to `file`, one a line, each after `prefix`. It
  // writes beside `file` and renames into place, so that whoever sees `file` sees all of it; it stops at its
  // exit, so bytes appended to it (a signature) are never run.
  static std::string ArgumentRecorder(const std::filesystem::path& file, std::string_view prefix = "") {
    const std::string target = "'" + file.string() + "'", part = "'" + file.string() + ".part'";
    return "#!/bin/sh\nprintf '" + std::string(prefix) + "%s\\n' \"$@\" > " + part + " && mv " + part + " " +
           target + "\nexit 0\n";
  }

  // The bytes of a file a started program writes whole (ArgumentRecorder) once it is there; empty when it
  // did not come within `guard`, a guard against a slow start, not a measure.
  static std::string WaitForFile(const std::filesystem::path& file,
                                 std::chrono::milliseconds guard = std::chrono::seconds(5)) {
    const auto limit = std::chrono::steady_clock::now() + guard;
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Read(file);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace platform::testing
