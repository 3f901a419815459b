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
  if (file_ != nullptr) std::fclose(file_);
}

bool CVXLogManager::SetFile(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  path_.clear();
  if (path.empty()) return true;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  const bool fresh = !error && size > kMaxSizeAtOpen;
  file_ = std::fopen(path.c_str(), fresh ? "wb" : "ab");
  if (file_ == nullptr) return false;
  path_ = path;
  return true;
}

void CVXLogManager::LogMessage(std::u16string_view text, LogMessageLevel level) {
  LogMessage(platform::WideToUtf8(text), level);
}

void CVXLogManager::LogMessage(std::string_view utf8, LogMessageLevel level) {
  if (level < minimum_) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

  std::lock_guard lock(mutex_);
  if (level >= LML_CRITICAL) {
    ++criticalCount_;
    lastCritical_ = utf8;
  }
  std::FILE* out = file_ != nullptr ? file_ : stderr;
  std::fprintf(out, "%s.%03d [%s] %.*s\n", stamp, static_cast<int>(millis), LevelName(level),
               static_cast<int>(utf8.size()), utf8.data());
  std::fflush(out);
}

std::uint64_t CVXLogManager::CriticalCount() const {
  std::lock_guard lock(mutex_);
  return criticalCount_;
}

std::string CVXLogManager::LastCritical() const {
  std::lock_guard lock(mutex_);
  return lastCritical_;
}
