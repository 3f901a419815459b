// The library through its C interface, against Debian's lighttpd for the normal paths and a scripted fault
// server for the faults a real server does not show on demand.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "libs/httpkernel/http_kernel.h"
#include "libs/httpkernel/testing/fault_server.h"
#include "libs/httpkernel/testing/web_server.h"
#include "platform/shell.h"
#include "platform/test_folder.h"

namespace fs = std::filesystem;
using httpkernel::testing::FaultConnection;
using httpkernel::testing::FaultServer;
using httpkernel::testing::PatternBytes;
using httpkernel::testing::Request;
using httpkernel::testing::WebServer;
using platform::testing::TempFolder;

namespace {

// Error reports by task: the callback has no context pointer, so they are collected here.
std::mutex errorsLock;
// The reports of a task are never erased. A handle given out a second time would therefore show
// the codes of the earlier task in front of its own.
std::map<HTTP_TASK, std::vector<int>> errors;

// Codes are kept in the order they arrive, since the tests compare the whole sequence. The lock is
// there because a download runs on a thread of its own while the test thread reads the map.
void RecordError(HTTP_TASK task, int code, const char*) {
  std::lock_guard guard(errorsLock);
  errors[task].push_back(code);
}

// The starting status of -1 lies outside the library's 0 to 4, so it can't be mistaken for an
// answer from HTTP_Task_GetStatus.
struct Outcome {
  int status = -1;
  std::vector<int> errors;
  std::int64_t total = 0;
  std::int64_t have = 0;
};

// Runs one task until it completes or fails (or the guard limit passes: a hang shows as status 0..2).
Outcome Fetch(const std::string& url, const fs::path& target, const std::string& options = "backoff_ms=20") {
  const HTTP_TASK task = HTTP_Task_Open();
  EXPECT_NE(task, 0u);
  EXPECT_EQ(HTTP_Task_Init(task, url.c_str(), target.c_str(), options.c_str(), ""), 1);
  // Set before Execute, so that even a failure right at the start is recorded.
  HTTP_SetErrorCB(task, &RecordError);
  EXPECT_EQ(HTTP_Task_Execute(task), 1);
  Outcome outcome;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    outcome.status = HTTP_Task_GetStatus(task);
  } while (outcome.status != 3 && outcome.status != 4 && std::chrono::steady_clock::now() < limit);
  // Both sizes have to be read before the task is closed: a closed handle is refused and answers 0
  // for the total.
  outcome.total = HTTP_Task_GetTotalFileSize(task);
  outcome.have = HTTP_Task_GetTotalHaveFileSize(task);
  HTTP_Task_Release(task);
  HTTP_Task_Close(task);
  std::lock_guard guard(errorsLock);
  // The index operator adds an empty list for a task that reported nothing, so a clean run
  // compares equal to {}.
  outcome.errors = errors[task];
  return outcome;
}

// The overload with an error code doesn't throw; a path that can't be examined counts as absent.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Spelled out here rather than taken from DownloadTask::PartPath, as the tests use the C interface
// only. Both must give the same name, or the planted parts would not be found and the checks for
// leftovers would prove nothing.
fs::path Part(const fs::path& target) {
  return fs::path(target.string() + ".part");
}

TEST(HttpKernelWebServerTest, FetchesWholeFilesOverTheOldOnes) {
  TempFolder folder;
  // The sizes cover a body of no bytes, a body of one byte and a longer one of an uneven length.
  const std::pair<const char*, std::size_t> files[] = {
      {"empty.bin", 0}, {"one.bin", 1}, {"pack.vxp", 300001}};
  for (const auto& [name, size] : files) folder.Write(fs::path("www") / name, PatternBytes(size, size));
  WebServer server(folder.path() / "www");
  ASSERT_TRUE(server.running()) << server.error();
  for (const auto& [name, size] : files) {
    SCOPED_TRACE(name);
    // With an old file in place the final rename has to replace something. For empty.bin it also
    // tells a real empty download from a target that was never touched.
    const fs::path target = folder.Write(fs::path("app") / name, "old content");
    const Outcome outcome = Fetch(server.Url(name), target);
    EXPECT_EQ(outcome.status, 3);
    EXPECT_TRUE(outcome.errors.empty());
    EXPECT_EQ(outcome.total, static_cast<std::int64_t>(size));
    EXPECT_EQ(outcome.have, static_cast<std::int64_t>(size));
    EXPECT_EQ(TempFolder::Read(target), PatternBytes(size, size));
    EXPECT_FALSE(Exists(Part(target)));
    EXPECT_FALSE(Exists(target.string() + ".part.info"));
  }
}

// The ETag lighttpd gives a file, as a first attempt would have kept it.
std::string EtagOf(const std::string& url) {
  std::string etag;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Asks with HEAD, so the server sends the headers without the body.
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &etag);
  // The plus sign turns the lambda into a plain function pointer. curl_easy_setopt takes variable
  // arguments and would otherwise be handed the closure object itself.
  curl_easy_setopt(
      curl, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        // libcurl passes one header line per call and doesn't end it with a zero, so the length
        // must come from size * count. For the line ETag: "abc" the value starts at 6 and the
        // carriage return stands at 11, which leaves the 5 characters "abc" with their quotes. The
        // quotes belong to the validator and must stay.
        const std::string line(data, size * count);
        if (line.rfind("ETag:", 0) == 0)
          *static_cast<std::string*>(out) = line.substr(6, line.find('\r') - 6);
        // Any other number than the bytes received would make libcurl abort the transfer.
        return size * count;
      });
  // The result isn't checked here: a failed request leaves the string empty, and the caller
  // asserts that it is not.
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return etag;
}

TEST(HttpKernelWebServerTest, ResumesAPartUnderItsValidatorAndRestartsAStaleOne) {
  TempFolder folder;
  const std::string body = PatternBytes(200000);
  folder.Write("www/pack.vxp", body);
  WebServer server(folder.path() / "www");
  ASSERT_TRUE(server.running()) << server.error();
  const std::string etag = EtagOf(server.Url("pack.vxp"));
  ASSERT_FALSE(etag.empty());
  struct Case {
    const char* name;
    std::string validator;
    std::string part;
    const char* served;  // the status lighttpd logs
  };
  // The first case holds 120000 of 200000 bytes, so only the last 80000 are served. The second
  // fills its part with x, so any byte kept from it would spoil the comparison with the body. The
  // third has 200004 bytes and asks for a range past the end of the file; the task must recover
  // from the 416 and still deliver the right file.
  const Case cases[] = {
      {"resumed", etag, body.substr(0, 120000), "206 GET /pack.vxp"},
      {"stale validator", "\"stale\"", std::string(120000, 'x'), "200 GET /pack.vxp"},
      {"part longer than the file", etag, body + "tail", "416 GET /pack.vxp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = folder.path() / "app" / c.name;
    // Part and info file are planted as an interrupted download would leave them: the bytes so
    // far, and beside them the validator on a line of its own.
    folder.Write(Part(target), c.part);
    folder.Write(target.string() + ".part.info", c.validator + "\n");
    const Outcome outcome = Fetch(server.Url("pack.vxp"), target);
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(TempFolder::Read(target), body);
    EXPECT_FALSE(Exists(Part(target)));
  }
  // lighttpd writes its log when it is idle: wait for the lines rather than for a time.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string log;
  // The 416 belongs to the last case, so the lines of the earlier cases come before it. If the
  // time runs out, the checks below fail and print the log.
  while ((log = server.AccessLog()).find("416") == std::string::npos &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const Case& c : cases) EXPECT_NE(log.find(c.served), std::string::npos) << log;
}

TEST(HttpKernelWebServerTest, AMissingFileFailsAtOnceAndLeavesTheOldTarget) {
  TempFolder folder;
  fs::create_directories(folder.path() / "www");
  WebServer server(folder.path() / "www");
  ASSERT_TRUE(server.running()) << server.error();
  const fs::path target = folder.Write("app/ver.lua", "[vers]\nhall_ui=1.0.0\n");
  // Three retries are allowed, yet a single report is expected: a 404 ends the task without using
  // them and without a report of giving up.
  const Outcome outcome = Fetch(server.Url("ver.lua"), target, "retries=3;backoff_ms=10");
  EXPECT_EQ(outcome.status, 4);
  EXPECT_EQ(outcome.errors, std::vector<int>{HTTP_ERROR_CLIENT});
  EXPECT_EQ(TempFolder::Read(target), "[vers]\nhall_ui=1.0.0\n");
}

// Each fault: what the server does, the task's options, and what must come of it. Every case starts with
// an old target that must stay whole unless the new file arrived complete.
struct FaultCase {
  const char* name;
  // Runs once for each request; the index of the request counts from 0, which lets a script fail
  // the first try and serve the next.
  std::function<void(const Request&, FaultConnection&)> script;
  const char* options;
  int status;
  // In order of arrival. Each failed attempt reports its own code, even when a later one succeeds,
  // and HTTP_ERROR_GAVE_UP follows once the retries are used up.
  std::vector<int> errors;
  // The first try counts too: retries=2 with a fault every time makes 3 requests.
  std::size_t requests;
  std::string result;  // the target afterwards
};

// Other numbers here depend on this length: the total in the wrong-offset answer, free_bytes=49999
// (one byte too few), the file size limit of 20000 and the resume offset of 25000.
const std::string kBody = PatternBytes(50000);
const std::string kOld = "old target";

void SendWhole(FaultConnection& connection, std::string_view extra = "ETag: \"v1\"\r\n") {
  connection.SendHead(200, static_cast<long long>(kBody.size()), extra);
  connection.Send(kBody);
}

// The rest from the asked offset when the validator matches, the whole file otherwise.
void SendRange(const Request& request, FaultConnection& connection) {
  const std::string range = request.Header("range");
  if (range.empty() || request.Header("if-range") != "\"v1\"") return SendWhole(connection);
  // Skips the 6 characters of "bytes=", and stoul stops at the dash: "bytes=25000-" gives 25000.
  // The answer then announces 25000 bytes as range 25000-49999/50000, because the last position is
  // inclusive.
  const std::size_t from = std::stoul(range.substr(6));
  connection.SendHead(206, static_cast<long long>(kBody.size() - from),
                      "ETag: \"v1\"\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                          std::to_string(kBody.size() - 1) + "/" + std::to_string(kBody.size()) + "\r\n");
  connection.Send(std::string_view(kBody).substr(from));
}

// Announces 50000 bytes and sends 25000. What the client sees next is up to the script: returning
// ends the connection early, pausing leaves it open and silent.
void DropHalfway(FaultConnection& connection) {
  connection.SendHead(200, static_cast<long long>(kBody.size()), "ETag: \"v1\"\r\n");
  connection.Send(std::string_view(kBody).substr(0, kBody.size() / 2));
}

std::vector<FaultCase> FaultCases() {
  return {
      {"dropped mid-body, resumed with a range",
       [](const Request& r, FaultConnection& c) { r.index == 0 ? DropHalfway(c) : SendRange(r, c); },
       "backoff_ms=10",
       3,
       {HTTP_ERROR_NETWORK},
       2,
       kBody},
      {"a range answered with the whole file restarts the part",
       [](const Request& r, FaultConnection& c) { r.index == 0 ? DropHalfway(c) : SendWhole(c); },
       "backoff_ms=10",
       3,
       {HTTP_ERROR_NETWORK},
       2,
       kBody},
      {"a range answered from the wrong offset restarts the part",
       [](const Request& r, FaultConnection& c) {
         if (r.index == 0) return DropHalfway(c);
         if (r.index == 1) {
           // The client holds 25000 bytes and asked for what follows them. Appending this answer
           // would put bytes 0 to 9 at offset 25000, so the attempt must count as a server error
           // and the third request starts afresh.
           c.SendHead(206, 10, "ETag: \"v1\"\r\nContent-Range: bytes 0-9/50000\r\n");
           return void(c.Send(kBody.substr(0, 10)));
         }
         SendWhole(c);
       },
       "backoff_ms=10",
       3,
       {HTTP_ERROR_NETWORK, HTTP_ERROR_SERVER},
       3,
       kBody},
      {"a server that ignores the range and drops at the same byte every time gives up",
       [](const Request&, FaultConnection& c) { DropHalfway(c); },
       "retries=2;backoff_ms=10",
       4,
       {HTTP_ERROR_NETWORK, HTTP_ERROR_NETWORK, HTTP_ERROR_NETWORK, HTTP_ERROR_GAVE_UP},
       3,
       kOld},
      {"a trickle below the low-speed limit times out and is retried",
       [](const Request& r, FaultConnection& c) {
         if (r.index > 0) return SendWhole(c);
         c.SendHead(200, static_cast<long long>(kBody.size()), "");
         // One byte every 200 ms is about 5 bytes a second, far below the limit of 1000, and the
         // whole body would take 10000 seconds. The loop ends when Send or Pause returns false.
         for (std::size_t i = 0; i < kBody.size() && c.Send(kBody.substr(i, 1)) && c.Pause(200); ++i) {
         }
       },
       "backoff_ms=10;low_speed_bytes=1000;low_speed_seconds=1",
       3,
       {HTTP_ERROR_NETWORK},
       2,
       kBody},
      {"a body longer than announced is cut at the announced size",
       [](const Request&, FaultConnection& c) {
         // 1000 bytes are announced and 50000 sent. The task completes with the first 1000 and
         // reports no error.
         c.SendHead(200, 1000, "");
         c.Send(kBody);
       },
       "backoff_ms=10",
       3,
       {},
       1,
       kBody.substr(0, 1000)},
      {"a range whose total is smaller than its body is refused",
       [](const Request& r, FaultConnection& c) {
         if (r.index == 0) {
           // The body length of 50000 contradicts the total of 1000 in the range. Unlike a body
           // that merely runs past its announced length, this is reported as too long and tried
           // again.
           c.SendHead(206, static_cast<long long>(kBody.size()), "Content-Range: bytes 0-999/1000\r\n");
           return void(c.Send(kBody));
         }
         SendWhole(c);
       },
       "backoff_ms=10",
       3,
       {HTTP_ERROR_TOO_LONG},
       2,
       kBody},
      {"404 fails at once",
       [](const Request&, FaultConnection& c) { c.SendHead(404, 9, ""), c.Send("not found"); },
       "backoff_ms=10",
       4,
       {HTTP_ERROR_CLIENT},
       1,
       kOld},
      {"500 then success",
       [](const Request& r, FaultConnection& c) {
         // The cast gives both arms of the conditional the type void, which SendWhole returns.
         r.index == 0 ? void(c.SendHead(500, 0, "")) : SendWhole(c);
       },
       "backoff_ms=10",
       3,
       {HTTP_ERROR_SERVER},
       2,
       kBody},
      {"503 on every try gives up after the retries",
       [](const Request&, FaultConnection& c) { c.SendHead(503, 0, ""); },
       "retries=2;backoff_ms=10",
       4,
       {HTTP_ERROR_SERVER, HTTP_ERROR_SERVER, HTTP_ERROR_SERVER, HTTP_ERROR_GAVE_UP},
       3,
       kOld},
      {"a server that never answers times out on every try",
       [](const Request&, FaultConnection& c) {
         // Not even a head is sent, so the low-speed limit of one second has to end the attempt.
         // One retry makes two network errors before the task gives up.
         while (c.Pause(50)) {
         }
       },
       "retries=1;backoff_ms=10;low_speed_seconds=1",
       4,
       {HTTP_ERROR_NETWORK, HTTP_ERROR_NETWORK, HTTP_ERROR_GAVE_UP},
       2,
       kOld},
      {"a full disk fails before the body is written",
       [](const Request&, FaultConnection& c) { SendWhole(c); },
       "backoff_ms=10;free_bytes=49999",
       4,
       {HTTP_ERROR_DISK},
       1,
       kOld},
  };
}

TEST(HttpKernelFaultTest, EachFaultEndsAsItShouldAndNeverCutsTheTarget) {
  for (const FaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.name);
    // A new folder and server for each case, so that no part is resumed from the case before and
    // the request index starts at 0 again.
    TempFolder folder;
    const fs::path target = folder.Write("pack.vxp", kOld);
    FaultServer server(c.script);
    ASSERT_TRUE(server.running());
    const Outcome outcome = Fetch(server.Url("pack.vxp"), target, c.options);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.errors, c.errors);
    EXPECT_EQ(server.Requests().size(), c.requests);
    EXPECT_EQ(TempFolder::Read(target), c.result);
    // Checked for completed tasks only, since a failed one may leave its part for a later task to
    // resume.
    if (c.status == 3) {
      EXPECT_FALSE(Exists(Part(target)));
    }
  }
}

// In a process that may write files of 20000 bytes at most, the part file meets the limit as a full disk:
// exits with 0 when the task failed with a disk error and the old target stayed. It ends without the static
// destructors, which would run beside the fault server's threads of this process.
[[noreturn]] void FetchUnderAFileSizeLimit(const std::string& url, const fs::path& target) {
  rlimit limit{20000, 20000};
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Once it is ignored
  // the write fails with an error instead, and the task can handle it.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  const Outcome outcome = Fetch(url, target);
  // Exactly one report: a disk error is final and isn't retried.
  const bool failed = outcome.status == 4 && outcome.errors == std::vector<int>{HTTP_ERROR_DISK};
  std::_Exit(failed && TempFolder::Read(target) == kOld ? 0 : 1);
}

TEST(HttpKernelFaultDeathTest, ADiskThatFillsUpMidBodyFailsTheTaskAndKeepsTheOldTarget) {
  // This style starts the test program anew for the child and runs this test again up to
  // EXPECT_EXIT. A plain fork would copy only the calling thread and leave the child without the
  // fault server's threads. The limit on file sizes stays in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempFolder folder;
  const fs::path target = folder.Write("pack.vxp", kOld);
  FaultServer server([](const Request&, FaultConnection& connection) { SendWhole(connection); });
  EXPECT_EXIT(FetchUnderAFileSizeLimit(server.Url("pack.vxp"), target), ::testing::ExitedWithCode(0), "");
}

TEST(HttpKernelFaultTest, ATaskStoppedMidBodyLeavesItsPartForTheNextTaskToResume) {
  TempFolder folder;
  const fs::path target = folder.Write("pack.vxp", kOld);
  std::atomic<bool> stalled{false};
  FaultServer server([&](const Request& request, FaultConnection& connection) {
    if (request.index > 0) return SendRange(request, connection);
    DropHalfway(connection);  // the head and half the body, then silence
    stalled.store(true);
    // Keeps the connection open. Returning here would look like a drop, and the first task would
    // go into a retry instead of staying in status 1.
    while (connection.Pause(20)) {
    }
  });
  const HTTP_TASK first = HTTP_Task_Open();
  ASSERT_EQ(HTTP_Task_Init(first, server.Url("pack.vxp").c_str(), target.c_str(), "", ""), 1);
  ASSERT_EQ(HTTP_Task_Execute(first), 1);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stopping any earlier could leave a shorter part, and the exact offsets checked below would not
  // hold.
  while (HTTP_Task_GetTotalHaveFileSize(first) < static_cast<std::int64_t>(kBody.size() / 2) &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(HTTP_Task_GetStatus(first), 1);
  EXPECT_EQ(HTTP_Task_GetTotalFileSize(first), static_cast<std::int64_t>(kBody.size()));
  HTTP_Task_Release(first);
  HTTP_Task_Close(first);
  EXPECT_EQ(TempFolder::Read(target), kOld);
  // The stopped task must have left all 25000 received bytes in the part, with the old target
  // untouched.
  EXPECT_EQ(TempFolder::Read(Part(target)), kBody.substr(0, kBody.size() / 2));

  const Outcome second = Fetch(server.Url("pack.vxp"), target);
  EXPECT_EQ(second.status, 3);
  EXPECT_EQ(TempFolder::Read(target), kBody);
  const std::vector<Request> requests = server.Requests();
  // Two requests in all: the first task made no further try after it was stopped.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("range"), "bytes=25000-");
  // The second task is a new one, so it can know this validator only from what the first left on
  // disk.
  EXPECT_EQ(requests[1].Header("if-range"), "\"v1\"");
}

TEST(HttpKernelTest, NamesThatWereNeverOpenedOrAreClosedAreRefused) {
  const HTTP_TASK task = HTTP_Task_Open();
  HTTP_Task_Close(task);
  // Zero, a handle already closed, and one that was never given out.
  for (HTTP_TASK name : {HTTP_TASK{0}, task, HTTP_TASK{0xFFFFFFF0u}}) {
    EXPECT_EQ(HTTP_Task_Init(name, "http://127.0.0.1:1/x", "/tmp/x", "", ""), 0);
    EXPECT_EQ(HTTP_Task_Execute(name), 0);
    // Answering 4 (failed) lets a caller that polls for the end stop, where a status such as 0
    // would keep it waiting.
    EXPECT_EQ(HTTP_Task_GetStatus(name), 4);
    EXPECT_EQ(HTTP_Task_GetTotalFileSize(name), 0);
    HTTP_Task_Release(name);
    HTTP_Task_Close(name);
  }
  const HTTP_TASK fresh = HTTP_Task_Open();
  EXPECT_EQ(HTTP_Task_Execute(fresh), 0) << "a task without its URL does not start";
  // An unknown option makes Init fail as a whole instead of being skipped.
  EXPECT_EQ(HTTP_Task_Init(fresh, "http://127.0.0.1:1/x", "/tmp/x", "unknown=1", ""), 0);
  HTTP_Task_Close(fresh);
}

TEST(HttpKernelWebServerTest, AServerWhoseCertificateDoesNotVerifyIsRefused) {
  TempFolder folder;
  folder.Write("www/ver.lua", "[vers]\r\n");
  const fs::path key = folder.path() / "key.pem", certificate = folder.path() / "cert.pem";
  ASSERT_EQ(platform::SpawnAndWait(
                "/usr/bin/openssl",
                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                 key.string(), "-out", certificate.string()}),
            0);
  WebServer server(folder.path() / "www", WebServer::Tls{certificate, key});
  ASSERT_TRUE(server.running()) << server.error();
  const fs::path target = folder.Write("app/ver.lua", "old");
  const Outcome outcome = Fetch(server.Url("ver.lua"), target, "retries=2;backoff_ms=10");
  EXPECT_EQ(outcome.status, 4) << "a self-signed certificate is no proof of the server";
  // One report in spite of retries=2: a certificate that doesn't verify is final, like a 4xx
  // answer.
  EXPECT_EQ(outcome.errors, std::vector<int>{HTTP_ERROR_CLIENT});
  EXPECT_EQ(TempFolder::Read(target), "old");
}

TEST(HttpKernelTest, OnlyWebAddressesAreFetched) {
  TempFolder folder;
  folder.Write("secret", "local file");
  const fs::path target = folder.path() / "copy";
  // The file exists, so the failure can't come from a missing source. Fetch expects Init to accept
  // the address; the refusal shows only once the task runs.
  const Outcome outcome = Fetch("file://" + (folder.path() / "secret").string(), target);
  EXPECT_EQ(outcome.status, 4);
  EXPECT_EQ(outcome.errors, std::vector<int>{HTTP_ERROR_CLIENT});
  EXPECT_FALSE(Exists(target));
}

}  // namespace
