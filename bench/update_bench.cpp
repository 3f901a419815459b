// The download library against curl: one 256 MiB pack from the same lighttpd in one run, both writing to
// the same tmpfs folder (so that the disk does not decide); and the processor time of the updater program
// while it waits on a slow download (a trickle of 300 bytes a second, polled every two seconds).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "libs/httpkernel/http_kernel.h"
#include "libs/httpkernel/testing/fault_server.h"
#include "libs/httpkernel/testing/web_server.h"
#include "platform/shell.h"
#include "platform/test_folder.h"
#include "ratio_main.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPackBytes = 256u << 20;

// The served pack and the folder the downloads go to, made once for the run.
struct Downloads {
  // Declared before `server`, so it is destroyed after it: the folder exists for as long as the
  // server that serves it.
  platform::testing::TempFolder www;
  fs::path target;
  std::unique_ptr<httpkernel::testing::WebServer> server;

  // Built on the first call, so a run that selects neither download benchmark writes no pack and
  // starts no server.
  static Downloads& Get() {
    static Downloads downloads;
    return downloads;
  }
  Downloads() {
    {
      // The inner scope closes the file, and so flushes it, before the server starts.
      std::ofstream out(www.path() / "pack.vxp", std::ios::binary);
      const std::string block = httpkernel::testing::PatternBytes(1 << 20);
      // 256 blocks of 1 MiB give the exact size; a block size that does not divide kPackBytes
      // would overshoot it.
      for (std::size_t done = 0; done < kPackBytes; done += block.size())
        out.write(block.data(), block.size());
    }
    const fs::path shm = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // The process id keeps two runs at the same time from writing to one file.
    target = shm / ("vxbench-pack-" + std::to_string(getpid()) + ".vxp");
    server = std::make_unique<httpkernel::testing::WebServer>(www.path());
  }
  ~Downloads() {
    // With an error code a missing file does not throw out of the destructor.
    std::error_code ignored;
    fs::remove(target, ignored);
  }
};

void BM_HttpKernel256MiB(benchmark::State& state) {
  Downloads& downloads = Downloads::Get();
  if (!downloads.server->running()) return state.SkipWithError(downloads.server->error().c_str());
  const std::string url = downloads.server->Url("pack.vxp");
  for (auto _ : state) {
    const HTTP_TASK task = HTTP_Task_Open();
    HTTP_Task_Init(task, url.c_str(), downloads.target.c_str(), "", "");
    HTTP_Task_Execute(task);
    int status = 0;
    // Status 3 is taken as success and 4 as failure; any other value keeps the loop polling. The
    // sleep can add about half a millisecond to the measured time.
    while ((status = HTTP_Task_GetStatus(task)) != 3 && status != 4) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Done before the status is tested, so that a failed download gives up its task too.
    HTTP_Task_Release(task);
    HTTP_Task_Close(task);
    if (status != 3) return state.SkipWithError("the download failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackBytes));
}

void BM_Curl256MiB(benchmark::State& state) {
  Downloads& downloads = Downloads::Get();
  if (!downloads.server->running()) return state.SkipWithError(downloads.server->error().c_str());
  const std::string url = downloads.server->Url("pack.vxp");
  for (auto _ : state) {
    // `-f` makes curl exit with an error on an HTTP failure instead of saving the error page as if
    // it were the pack. Starting the process is part of the measured time.
    if (platform::SpawnAndWait("/usr/bin/curl", {"-s", "-f", "-o", downloads.target.string(), url}) != 0) {
      return state.SkipWithError("curl failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackBytes));
}

// Processor time of one process so far, in seconds (user and system, all its threads).
double ProcessSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may itself hold spaces or a `)`, so fields are
  // counted from the last one. In `12 (a b) S 1` that is position 7, and the text from position 9
  // starts at `S`, field 3; user time is field 14 and system time field 15.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // Both times are in clock ticks: at 100 a second, 30 and 20 ticks give 0.5 seconds.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The updater on a display, its pack trickling in; the processor time over ten seconds of waiting, after
// the start-up.
void BM_UpdaterWaitingOnASlowDownload(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no display");
  httpkernel::testing::FaultServer server(
      [](const httpkernel::testing::Request& request, httpkernel::testing::FaultConnection& connection) {
        auto send = [&](const std::string& body) {
          connection.SendHead(200, static_cast<long long>(body.size()));
          connection.Send(body);
        };
        if (request.path == "/ver.lua") return send("[vers]\r\nhall_ui=2.0.0\r\n");
        if (request.path == "/verser.ini") return send("[vers]\r\n");
        // Promises 1 MiB but sends 30 bytes every 100 ms. At 300 bytes a second that takes nearly
        // an hour, so the download is still waiting throughout the measurement.
        connection.SendHead(200, 1 << 20);
        const std::string chunk(30, 'x');
        while (connection.Send(chunk) && connection.Pause(100)) {
        }
      });
  platform::testing::TempFolder app;
  fs::copy_file(UPDATE_TEST_PROGRAM, app.path() / "Update");
  fs::copy_file(HTTPKERNEL_LIBRARY, app.path() / "HttpKernel.so");
  app.Write("update.ini", "[ServerDX]\r\nAddress0=" + server.address() + "\r\n");
  app.Write("local.ini", "[Name]\r\nName=vxhall\r\n");
  double percent = 0;
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      const std::string program = (app.path() / "Update").string();
      execl(program.c_str(), program.c_str(), "-a", nullptr);
      // Reached only if execl fails; _exit keeps the child from running the parent's exit handlers
      // and static destructors.
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(4));  // start-up and the two version lists
    const double before = ProcessSeconds(child);
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    // Read while the child still runs, since its /proc entry goes away once it is reaped.
    const double after = ProcessSeconds(child);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Divides by the measured time because a sleep may overrun: 0.05 seconds of processor time
    // over 10 seconds is 0.5%.
    percent = 100.0 * (after - before) / wall;
  }
  state.counters["core_percent"] = percent;
  std::printf("updater waiting on a slow download: %.2f%% of a core (goal: under 1%%)\n", percent);
}

// Real time, because the work is done in other threads or another process, which this thread's
// processor time would miss.
BENCHMARK(BM_HttpKernel256MiB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl256MiB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdaterWaitingOnASlowDownload)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // The names carry the suffixes that Iterations(3) and UseRealTime() add, so a change to either
  // registration must be repeated here.
  return vxbench::RunWithRatios(
      argc, argv,
      {{"BM_HttpKernel256MiB/iterations:3/real_time", "BM_Curl256MiB/iterations:3/real_time", 0.95}});
}
