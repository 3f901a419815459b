// The engine log: one text file in the application folder (named by the hall, "log.txt"), one line per
// message with time and level. Before a file is named, messages go to standard error. A message repeated
// right after itself (the same error every tick) is written once, then one line with the count. The file
// never grows past kMaxSizeAtOpen: the part before is kept as "<name>.old" and the log goes on afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

enum LogMessageLevel {
  LML_TRIVIAL = 1,
  LML_NORMAL = 2,
  LML_CRITICAL = 3,  // script errors
};

// The platform's name, which the hall's code is written against.
class CVXLogManager {
 public:
  // A log that has grown past this is started afresh when it is opened, and one that reaches it while it
  // runs moves to "<name>.old", so that it cannot fill the disk.
  static constexpr std::uintmax_t kMaxSizeAtOpen = 4u << 20;
  // A longer message is cut to this many bytes.
  static constexpr std::size_t kMaxMessageBytes = 256u << 10;
  // A message repeated this often in a row has its count written, and counting starts again.
  static constexpr long kRepeatsPerCountLine = 10000;

  static CVXLogManager* GetSingletonPtr();

  // Appends to the file from now on (an empty path returns to standard error). False when it cannot be
  // opened.
  bool SetFile(const std::filesystem::path& path);
  const std::filesystem::path& File() const { return path_; }
  // Messages below this level are dropped (default: everything).
  void SetMinimumLevel(LogMessageLevel level) { minimum_ = level; }

  void LogMessage(std::u16string_view text, LogMessageLevel level = LML_NORMAL);
  void LogMessage(std::string_view utf8, LogMessageLevel level = LML_NORMAL);

  // The critical messages logged so far and the text (UTF-8) of the latest one: how a host tells the user
  // why something it asked for failed.
  std::uint64_t CriticalCount() const;
  std::string LastCritical() const;

  ~CVXLogManager();

 private:
  // With mutex_ held.
  void WriteLine(std::string_view text, LogMessageLevel level);
  void WriteRepeatCount();
  void StartNextPart();

  mutable std::mutex mutex_;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::uintmax_t size_ = 0;  // bytes in file_
  LogMessageLevel minimum_ = LML_TRIVIAL;
  std::string last_;  // the last message written, and how often it came again since
  LogMessageLevel lastLevel_ = LML_NORMAL;
  long repeats_ = 0;
  std::uint64_t criticalCount_ = 0;
  std::string lastCritical_;
};
