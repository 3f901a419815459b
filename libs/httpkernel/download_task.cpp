/*
 * Downloads a URL to a file on a worker thread, resuming a partial file where the server allows
 * it. Init stores the request and Execute starts Run, which repeats TryOnce until the file is
 * complete, the failure is final, the retries run out or Stop is called. Each try hands an Attempt
 * to libcurl, whose callbacks collect headers, choose at the first body bytes how to store them,
 * and append to the part file. The part file takes the target's name only once it is complete and
 * synced. The worker publishes its progress in have_, total_ and status_, while the rate samples
 * are guarded by lock_.
 */
#include "libs/httpkernel/download_task.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace httpkernel {

namespace {

constexpr auto kSampleEvery = std::chrono::milliseconds(250);
// At one sample every 250 ms, the window spans about 20 intervals.
constexpr auto kRateWindow = std::chrono::seconds(5);
// It is a long because curl_easy_setopt is variadic and reads this option as a long; an int would
// not be converted.
constexpr long kMaxRedirects = 5;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // `first` was found, so a last character outside the set exists too and the length is at least
  // 1.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A leading minus parses, so negative values are refused separately; overflow comes back as an
// error from from_chars.
std::optional<std::int64_t> ParseNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || value < 0) return std::nullopt;
  return value;
}

// "bytes START-END/TOTAL" (TOTAL may be "*"): the start and the total (-1 when unknown).
std::optional<std::pair<std::int64_t, std::int64_t>> ParseContentRange(std::string_view value) {
  if (!StartsWithNoCase(value, "bytes ")) return std::nullopt;
  value.remove_prefix(6);
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  // For "bytes 500-999/1000" the remaining text is "500-999/1000": the dash is at 3 and the slash
  // at 7, giving start 500 and total 1000. The end of the range is not read.
  const std::optional<std::int64_t> start = ParseNumber(Trim(value.substr(0, dash)));
  if (!start) return std::nullopt;
  const std::string_view total = Trim(value.substr(slash + 1));
  if (total == "*") return std::pair{*start, std::int64_t{-1}};
  const std::optional<std::int64_t> size = ParseNumber(total);
  if (!size) return std::nullopt;
  return std::pair{*start, *size};
}

// What a part file left by an earlier attempt was fetched under.
struct PartInfo {
  std::string validator;
};

std::optional<PartInfo> ReadPartInfo(const fs::path& file) {
  std::ifstream in(file);
  PartInfo info;
  // A missing file and an empty first line mean the same: the part cannot be resumed.
  if (!in || !std::getline(in, info.validator) || info.validator.empty()) return std::nullopt;
  return info;
}

bool WritePartInfo(const fs::path& file, const PartInfo& info) {
  std::ofstream out(file, std::ios::trunc);
  out << info.validator << '\n';
  // The flush brings a write error to light before the result is returned, rather than in the
  // destructor, where it would be lost.
  return static_cast<bool>(out.flush());
}

// write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on from
// where the last call stopped.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::once_flag curlReady;

}  // namespace

// The state of one request and its answer, shared with libcurl's callbacks.
struct DownloadTask::Attempt {
  DownloadTask* task = nullptr;
  CURL* curl = nullptr;
  std::int64_t offset = 0;  // bytes already in the part file when the request went out
  std::string validator;    // of the part being resumed
  // The answer being received (reset by each status line: redirects bring several).
  std::string etag;
  std::string lastModified;
  std::string contentRange;
  // Set by the first body bytes of the final answer.
  bool decided = false;
  bool writing = false;  // a 200 or 206 whose body goes to the part file
  int fd = -1;
  std::int64_t total = 0;
  bool progressed = false;
  // Why the transfer was aborted from a callback, if it was.
  int abortCode = 0;
  std::string abortMessage;

  // Owns both the descriptor and the curl handle, so an early return from TryOnce releases them.
  // TryOnce sets fd to -1 when it has closed the file itself.
  ~Attempt() {
    if (fd >= 0) close(fd);
    if (curl) curl_easy_cleanup(curl);
  }

  // Only records the reason. The callback must then return a short count to make libcurl end the
  // transfer, and TryOnce reports what was recorded.
  void Abort(int code, std::string message) {
    abortCode = code;
    abortMessage = std::move(message);
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* attempt = static_cast<Attempt*>(self);
    // libcurl does not terminate the line with a null, so its length has to come from size *
    // count.
    const std::string_view line(data, size * count);
    // Clearing here keeps an ETag sent with a redirect from being stored as the validator of the
    // final file.
    if (StartsWithNoCase(line, "HTTP/")) {
      attempt->etag.clear();
      attempt->lastModified.clear();
      attempt->contentRange.clear();
    } else if (StartsWithNoCase(line, "etag:")) {
      attempt->etag = Trim(line.substr(5));
    } else if (StartsWithNoCase(line, "last-modified:")) {
      attempt->lastModified = Trim(line.substr(14));
    } else if (StartsWithNoCase(line, "content-range:")) {
      attempt->contentRange = Trim(line.substr(14));
    }
    // Any other count would make libcurl abort the transfer.
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* attempt = static_cast<Attempt*>(self);
    const std::size_t bytes = size * count;
    // Returning 0 for a non-empty block makes libcurl fail the transfer with a write error;
    // TryOnce tells a stop from a real failure by looking at stop_ first.
    if (attempt->task->stop_.load()) return 0;
    if (!attempt->decided && !attempt->Decide()) return 0;
    if (!attempt->writing) return bytes;  // the body of an error answer
    return attempt->Write(data, bytes) ? bytes : 0;
  }

  // libcurl calls this even while no data arrives, so a stop also takes effect on a stalled
  // connection. A non-zero result aborts the transfer.
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* attempt = static_cast<Attempt*>(self);
    attempt->task->Sample(false);
    return attempt->task->stop_.load() ? 1 : 0;
  }

  // The final answer's first body bytes: where they go.
  bool Decide() {
    decided = true;
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    // Other answers leave `writing` false: their bodies are discarded and the existing part file
    // is untouched.
    if (code != 200 && code != 206) return true;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (code == 206) {
      const auto range = ParseContentRange(contentRange);
      // The bytes are written at `offset`, so a range that starts elsewhere would corrupt the
      // part.
      if (!range || range->first != offset) {
        Abort(HTTP_ERROR_SERVER, "the server answered another range than asked for; restarting");
        return false;
      }
      // Content-Length covers only the range: with offset 500, a length of 500 and an unknown
      // total, the whole file is 1000 bytes. A total of 0 stands for unknown.
      total = range->second >= 0 ? range->second : (length >= 0 ? offset + length : 0);
    } else {
      offset = 0;  // the whole file, a range request notwithstanding: the part starts again
      total = length >= 0 ? length : 0;
    }
    const fs::path target = task->target_;
    // Only the bytes still to come need room; an unknown total asks for none.
    const std::int64_t needed = total > 0 ? total - offset : 0;
    std::int64_t free = 0;
    if (task->options_.freeBytes) {
      free = *task->options_.freeBytes;
    } else {
      struct statvfs disk {};
      const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
      // If the free space cannot be read, the download goes ahead, and a full disk shows up as a
      // failed write.
      free = statvfs(folder.c_str(), &disk) == 0 ? static_cast<std::int64_t>(disk.f_bavail) * disk.f_frsize
                                                 : INT64_MAX;
    }
    if (needed > free) {
      Abort(HTTP_ERROR_DISK, "not enough free disk space for " + std::to_string(needed) + " bytes");
      return false;
    }
    const fs::path part = PartPath(target);
    // Truncation happens only when starting over; a resumed part keeps its bytes and the seek
    // moves to its end.
    fd = open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (offset == 0 ? O_TRUNC : 0), 0644);
    if (fd < 0 || lseek(fd, offset, SEEK_SET) != offset) {
      Abort(HTTP_ERROR_DISK, "the part file cannot be written");
      return false;
    }
    // Resumable only under a strong validator: a weak ETag may stand for other bytes.
    PartInfo info{!etag.empty() && !etag.starts_with("W/") ? etag : lastModified};
    std::error_code ignored;
    // A resumed part keeps the info file it was started with. For a new part without a usable
    // validator, or when the info cannot be written, the old info must go, or it would vouch for
    // bytes it does not describe.
    if (offset == 0) {
      if (info.validator.empty() || !WritePartInfo(InfoPath(target), info))
        fs::remove(InfoPath(target), ignored);
    }
    writing = true;
    task->total_.store(total);
    // Write adds to have_, so it must match the file position. When a 200 answers a resume from
    // 500, it drops back to 0.
    task->have_.store(offset);
    task->Sample(true);
    return true;
  }

  bool Write(const char* data, std::size_t bytes) {
    const std::int64_t have = task->have_.load();
    // The check comes before the write, so the part never grows past the announced total. With an
    // unknown total there is no limit.
    if (total > 0 && have + static_cast<std::int64_t>(bytes) > total) {
      Abort(HTTP_ERROR_TOO_LONG, "the body is longer than the " + std::to_string(total) + " bytes announced");
      return false;
    }
    if (!WriteAll(fd, data, bytes)) {
      Abort(HTTP_ERROR_DISK, std::string("the part file cannot be written: ") + std::strerror(errno));
      return false;
    }
    task->have_.store(have + static_cast<std::int64_t>(bytes));
    progressed = true;
    task->status_.store(kReceiving);
    return true;
  }
};

fs::path DownloadTask::PartPath(const fs::path& target) {
  fs::path part = target;
  part += ".part";
  return part;
}

fs::path DownloadTask::InfoPath(const fs::path& target) {
  fs::path info = target;
  info += ".part.info";
  return info;
}

bool DownloadTask::Init(std::string url, fs::path target, std::string_view options) {
  // A joinable worker still uses these fields, so they cannot be replaced until Stop has joined
  // it. Options that do not parse leave the earlier settings as they were.
  if (worker_.joinable() || url.empty() || target.empty()) return false;
  std::optional<TaskOptions> parsed = ParseTaskOptions(options);
  if (!parsed) return false;
  url_ = std::move(url);
  target_ = std::move(target);
  options_ = *parsed;
  initialised_ = true;
  return true;
}

bool DownloadTask::Execute() {
  if (!initialised_ || worker_.joinable()) return false;
  // The global setup must run once per process, however many tasks start at the same time.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  started_ = std::chrono::steady_clock::now();
  try {
    worker_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void DownloadTask::Stop() {
  stop_.store(true);
  wake_.notify_all();
  // The error callback runs on the worker thread and may call Stop; a thread cannot join itself,
  // so in that case only the flag is set.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void DownloadTask::Report(int code, const std::string& message) {
  // The pointer is loaded once, so the check and the call use the same callback even if it is
  // changed meanwhile.
  if (HTTP_ErrorCallback callback = callback_.load()) callback(name_, code, message.c_str());
}

void DownloadTask::Sample(bool force) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard guard(lock_);
  // A forced sample skips the spacing; Decide uses it to mark where the body starts.
  if (!force && !samples_.empty() && now - samples_.back().when < kSampleEvery) return;
  samples_.push_back({now, have_.load()});
  while (samples_.size() > 2 && now - samples_.front().when > kRateWindow) samples_.pop_front();
}

double DownloadTask::Rate() const {
  std::lock_guard guard(lock_);
  if (samples_.size() < 2 || status_.load() != kReceiving) return 0;
  const auto& first = samples_.front();
  const auto now = std::chrono::steady_clock::now();
  // Measuring up to now, not to the newest sample, lets the rate sink while a transfer stalls.
  // With 1000 bytes at the oldest sample and 5000 now, 4 seconds later, it is 1000 bytes per
  // second.
  const double seconds = std::chrono::duration<double>(now - first.when).count();
  return seconds > 0 ? static_cast<double>(have_.load() - first.have) / seconds : 0;
}

int DownloadTask::SecondsLeft() const {
  const double rate = Rate();
  const std::int64_t total = total_.load();
  // The result is -1 when no estimate is possible. With 1000 bytes in total, 400 received and a
  // rate of 100, it is 6.
  if (total <= 0 || rate <= 0) return -1;
  return static_cast<int>(static_cast<double>(std::max<std::int64_t>(total - have_.load(), 0)) / rate);
}

int DownloadTask::SecondsRun() const {
  if (!worker_.joinable() && status_.load() == kStarted) return 0;
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_).count());
}

bool DownloadTask::WaitBeforeRetry(int delayMs) {
  status_.store(kRetrying);
  std::unique_lock guard(lock_);
  // Old samples would count the pause as transfer time and pull the next rate down. The wait
  // releases lock_, so Rate can still be called meanwhile.
  samples_.clear();
  return !wake_.wait_for(guard, std::chrono::milliseconds(delayMs), [this] { return stop_.load(); });
}

void DownloadTask::Run() {
  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> jitter(0.0, 1.0);
  int retry = 0;
  while (!stop_.load()) {
    const Outcome outcome = TryOnce();
    if (outcome == Outcome::Complete) {
      status_.store(kComplete);
      return;
    }
    if (outcome == Outcome::Stopped) return;
    // With 3 retries and no progress, the fourth failed attempt finds retry at 3 and gives up.
    if (outcome == Outcome::Fail || (retry >= options_.retries && !progressed_)) {
      if (outcome == Outcome::Retry) Report(HTTP_ERROR_GAVE_UP, "no retry left");
      status_.store(kFailed);
      return;
    }
    // An attempt that took the part further starts the count again: the part file keeps the bytes.
    if (progressed_) retry = 0;
    if (!WaitBeforeRetry(RetryDelayMs(options_, retry, jitter(random)))) return;
    ++retry;
  }
}

DownloadTask::Outcome DownloadTask::TryOnce() {
  Attempt attempt;
  attempt.task = this;
  attempt.curl = curl_easy_init();
  if (!attempt.curl) {
    Report(HTTP_ERROR_NETWORK, "no transfer handle");
    return Outcome::Retry;
  }
  const fs::path part = PartPath(target_);
  std::error_code error;
  const std::optional<PartInfo> info = ReadPartInfo(InfoPath(target_));
  const auto partSize = fs::file_size(part, error);
  // Both files are needed: without the validator there is no way to tell whether the server still
  // has the same file, so the download starts at 0.
  if (!error && info && partSize > 0) {
    attempt.offset = static_cast<std::int64_t>(partSize);
    attempt.validator = info->validator;
  }
  have_.store(attempt.offset);
  furthest_ = std::max(furthest_, attempt.offset);
  status_.store(attempt.offset > 0 ? kReceiving : kStarted);

  CURL* curl = attempt.curl;
  curl_slist* headers = nullptr;
  const std::string range = std::to_string(attempt.offset) + "-";
  if (attempt.offset > 0) {
    // With If-Range the server sends the rest only if the validator still matches, and otherwise
    // the whole file as a 200, so old and new bytes are never joined.
    headers = curl_slist_append(headers, ("If-Range: " + attempt.validator).c_str());
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same two protocols, so a server cannot send the transfer on to a
  // file: URL, for example.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Without this, libcurl may use signals for timeouts, which does not work well outside the main
  // thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutMs));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options_.lowSpeedBytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options_.lowSpeedSeconds);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "HttpKernel/1.0");
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Attempt::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &attempt);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Attempt::OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &attempt);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Attempt::OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &attempt);
  // The progress callback is off by default; without this line OnProgress would not run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
  const CURLcode result = curl_easy_perform(curl);
  // libcurl does not copy the header list, so it can be freed only after the transfer.
  curl_slist_free_all(headers);

  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  // An empty file brings no body bytes: its part file is made here.
  if (result == CURLE_OK && (code == 200 || code == 206) && !attempt.decided) attempt.Decide();
  // Only bytes beyond the furthest point reached count as progress. After 1000 bytes, a restart
  // that gets to 600 does not renew the retries, but one that gets to 1200 does.
  progressed_ = attempt.progressed && have_.load() > furthest_;
  if (progressed_) furthest_ = have_.load();
  bool synced = true;
  if (attempt.fd >= 0) {
    synced = fdatasync(attempt.fd) == 0;
    // close comes first in the expression so that it runs even when the sync failed.
    synced = close(attempt.fd) == 0 && synced;
    attempt.fd = -1;
  }
  // This comes before the error handling because a stop makes libcurl fail, and that is not to be
  // reported as an error. The part file stays for a later resume.
  if (stop_.load()) return Outcome::Stopped;

  auto restartPart = [&] {
    fs::remove(part, error);
    fs::remove(InfoPath(target_), error);
  };
  if (attempt.abortCode != 0) {
    Report(attempt.abortCode, attempt.abortMessage);
    // A disk error will not go away by asking again, so the part is kept and the task fails. The
    // other aborts mean that the part and the answer do not fit together, so both files are
    // removed.
    if (attempt.abortCode == HTTP_ERROR_DISK) return Outcome::Fail;
    restartPart();
    return Outcome::Retry;
  }
  if (result == CURLE_OK && attempt.writing) {
    const std::int64_t have = have_.load();
    if (attempt.total > 0 && have != attempt.total) {
      Report(HTTP_ERROR_NETWORK, "the body ended early");
      // The part file is kept, so the next attempt asks only for the missing bytes.
      return Outcome::Retry;
    }
    if (!synced) {
      Report(HTTP_ERROR_DISK, "the part file cannot be written");
      return Outcome::Fail;
    }
    // If the server never gave a length, the total becomes known only here.
    total_.store(have);
    // The part lies in the target's folder, so the rename replaces the target in one step and
    // readers see either the old file or the whole new one.
    fs::rename(part, target_, error);
    if (error) {
      Report(HTTP_ERROR_DISK, "the target cannot be replaced: " + error.message());
      return Outcome::Fail;
    }
    // Removing the info last does no harm if the process ends in between: without a part file it
    // is ignored.
    fs::remove(InfoPath(target_), error);
    return Outcome::Complete;
  }
  if (result == CURLE_OK || result == CURLE_HTTP_RETURNED_ERROR) {
    // The server cannot satisfy the range, for instance because its file is now shorter than the
    // part, so the next attempt must start from nothing.
    if (code == 416) {
      restartPart();
      Report(HTTP_ERROR_SERVER, "the part file does not fit the file on the server; restarting");
      return Outcome::Retry;
    }
    if (code >= 500) {
      Report(HTTP_ERROR_SERVER, "the server answered " + std::to_string(code));
      return Outcome::Retry;
    }
    // Another attempt would most likely get the same answer, such as a 404, so this ends the task.
    Report(HTTP_ERROR_CLIENT, "the server answered " + std::to_string(code));
    return Outcome::Fail;
  }
  const std::string message = curl_easy_strerror(result);
  switch (result) {
    // These come from the URL, the redirects or the certificates, which a retry does not change;
    // other errors, such as a lost connection or a timeout, may pass.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      Report(HTTP_ERROR_CLIENT, message);
      return Outcome::Fail;
    default:
      Report(HTTP_ERROR_NETWORK, message);
      return Outcome::Retry;
  }
}

}  // namespace httpkernel
