/*
 * Filters, cuts and writes log messages, folding immediate repeats into a count. LogMessage takes
 * the mutex and passes new text to WriteLine, which first calls StartNextPart when the file would
 * outgrow its limit. The private writers rely on the caller's lock and must not call the public
 * methods that lock, because std::mutex is not recursive.
 */
#include "libs/2dengine/log_manager.h"

#include <chrono>
#include <ctime>
#include <system_error>

#include "platform/text.h"

namespace {

const char* LevelName(LogMessageLevel level) {
  switch (level) {
    case LML_TRIVIAL:
      return "trivial";
    case LML_NORMAL:
      return "normal";
    case LML_CRITICAL:
      return "critical";
  }
  return "normal";
}

}  // namespace

CVXLogManager* CVXLogManager::GetSingletonPtr() {
  static CVXLogManager manager;
  return &manager;
}

CVXLogManager::~CVXLogManager() {
  std::lock_guard lock(mutex_);
  WriteRepeatCount();
  if (file_ != nullptr) std::fclose(file_);
}

bool CVXLogManager::SetFile(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  // A pending count belongs to the old file, so it is written before that file is closed.
  WriteRepeatCount();
  last_.clear();
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  path_.clear();
  size_ = 0;
  if (path.empty()) return true;
  std::error_code error;
  // A missing file sets error, so it is not fresh and "ab" creates it.
  const auto size = std::filesystem::file_size(path, error);
  const bool fresh = !error && size > kMaxSizeAtOpen;
  file_ = std::fopen(path.c_str(), fresh ? "wb" : "ab");
  if (file_ == nullptr) return false;
  path_ = path;
  size_ = fresh || error ? 0 : size;
  return true;
}

void CVXLogManager::LogMessage(std::u16string_view text, LogMessageLevel level) {
  LogMessage(platform::WideToUtf8(text), level);
}

void CVXLogManager::LogMessage(std::string_view utf8, LogMessageLevel level) {
  if (level < minimum_) return;
  std::string text(utf8.substr(0, kMaxMessageBytes));
  if (utf8.size() > kMaxMessageBytes)
    text += " ... (" + std::to_string(utf8.size() - kMaxMessageBytes) + " bytes cut)";

  std::lock_guard lock(mutex_);
  // Done before the repeat check, so repeats count too, and the text is kept uncut.
  if (level >= LML_CRITICAL) {
    ++criticalCount_;
    lastCritical_ = utf8;
  }
  if (level == lastLevel_ && text == last_) {
    if (++repeats_ == kRepeatsPerCountLine) WriteRepeatCount();
    return;
  }
  // The count must precede the new line, since it speaks of "the message above" and uses the old
  // lastLevel_.
  WriteRepeatCount();
  WriteLine(text, level);
  last_ = std::move(text);
  lastLevel_ = level;
}

void CVXLogManager::WriteRepeatCount() {
  if (repeats_ == 0) return;
  WriteLine("the message above was repeated " + std::to_string(repeats_) + " more times", lastLevel_);
  repeats_ = 0;
}

void CVXLogManager::WriteLine(std::string_view text, LogMessageLevel level) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char head[64];
  const int headLength =
      std::snprintf(head, sizeof head, "%s.%03d [%s] ", stamp, static_cast<int>(millis), LevelName(level));
  const std::uintmax_t lineLength = static_cast<std::uintmax_t>(headLength) + text.size() + 1;

  // A line that exactly fills the limit still fits. An empty file is never rolled over, which also
  // ends the recursion through StartNextPart.
  if (file_ != nullptr && size_ > 0 && size_ + lineLength > kMaxSizeAtOpen) StartNextPart();
  // Chosen only now, because StartNextPart may have left file_ null.
  std::FILE* out = file_ != nullptr ? file_ : stderr;
  std::fprintf(out, "%s%.*s\n", head, static_cast<int>(text.size()), text.data());
  std::fflush(out);
  if (file_ != nullptr) size_ += lineLength;
}

// The full log becomes "<name>.old" (replacing an older one) and writing goes on in a new file.
void CVXLogManager::StartNextPart() {
  std::fclose(file_);
  std::filesystem::path previous = path_;
  previous += ".old";
  std::error_code error;
  std::filesystem::rename(path_, previous, error);
  // If the rename failed, the full file is still at path_; "wb" empties it to keep the size
  // bounded.
  file_ = std::fopen(path_.c_str(), error ? "wb" : "ab");
  size_ = 0;
  if (file_ == nullptr) return;  // on to standard error
  const std::string note = "log continued: the part before is in " + previous.filename().string();
  WriteLine(note, LML_NORMAL);
}

std::uint64_t CVXLogManager::CriticalCount() const {
  std::lock_guard lock(mutex_);
  return criticalCount_;
}

std::string CVXLogManager::LastCritical() const {
  std::lock_guard lock(mutex_);
  // The copy is made while the lock is held.
  return lastCritical_;
}
