// The hall window (hallrun) and LÖVE 11 side by side: both run the same scenes, one after the other, under
// one private Xvfb in the same run, and the table shows for each scene the processor time per 40 ms tick (the
// difference of a long and a short run, which removes start-up and shutdown), the share of one core, the X
// server's time per tick, exec to the first frame on the screen and the peak memory, with LÖVE's figure over
// ours (1 or more: the hall does as well or better). See side_by_side/README.md.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "side_by_side/measured_run.h"
#include "side_by_side/private_display.h"
#include "side_by_side/scene.h"

namespace {

namespace fs = std::filesystem;
using namespace sidebyside;

// Goes to stdout for --help and to stderr after an unknown option. ParseOptions does not read it,
// so a new option has to be described here by hand as well.
constexpr char kUsage[] =
    "usage: bench_love [--scene NAME]... [--runs N] [--ticks SHORT,LONG] [--hallrun PROGRAM] [--love "
    "PROGRAM]\n"
    "                  [--scenes FOLDER] [--screenshots FOLDER]\n"
    "Runs hallrun and LÖVE on the same scenes under one private Xvfb and prints their figures side by side.\n"
    "  --scene NAME        only this scene (again for more); all scenes of the scenes folder by default\n"
    "  --runs N            measure each scene N times and take the medians (default 1)\n"
    "  --ticks SHORT,LONG  ticks of the short and the long run, for every scene (default: each scene's)\n"
    "  --hallrun PROGRAM   the hall's runner (default: the one of this build)\n"
    "  --love PROGRAM      LÖVE 11 (default: love, from PATH)\n"
    "  --scenes FOLDER     where the scenes are (default: the source tree's bench/side_by_side/scenes)\n"
    "  --screenshots FOLDER  saves SCENE-hall.png and SCENE-love.png there, the window two seconds into the\n"
    "                      long run\n";

// Filled by ParseOptions; a field keeps its default when its option is absent. An empty `scenes`
// means every scene found, and being a set it counts a name given twice once, which the size check
// in main relies on.
struct Options {
  std::set<std::string> scenes;
  int runs = 1;
  // --ticks sets both counts together, and Measure takes the scene's own count wherever one is
  // still 0.
  int shortTicks = 0;  // 0: the scene's own
  int longTicks = 0;
  std::string hallrun = HALLRUN_PROGRAM;
  std::string love = "love";
  fs::path scenesFolder = SCENES_FOLDER;
  fs::path screenshots;  // empty: none
};

// True only when the whole text is one decimal number that fits an int: "12x", "", "+5" and an
// overflowing number all fail. A minus sign is accepted, so callers check the range themselves.
// After a failure `value` may still have changed, as with "12x", which leaves 12.
bool ParseWhole(std::string_view text, int& value) {
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failure == std::errc() && end == text.data() + text.size();
}

// 0: run; 1: printed help or version; 2: a command line it cannot use (the message printed).
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return 1;
    }
    if (argument == "--version") {
      std::printf("bench_love %s\n", PROJECT_VERSION);
      return 1;
    }
    // An option that takes a value must be listed here and have a branch in the chain below. If it
    // were listed here only, it would fall into the last else and set the screenshots folder.
    const bool takesValue = argument == "--scene" || argument == "--runs" || argument == "--ticks" ||
                            argument == "--hallrun" || argument == "--love" || argument == "--scenes" ||
                            argument == "--screenshots";
    // Tested before the missing value, so an unknown option at the end of the line is reported as
    // unknown.
    if (!takesValue) {
      std::fprintf(stderr, "bench_love: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "bench_love: %s needs a value\n", argv[i]);
      return 2;
    }
    // Steps past the value, so the loop goes on with the next option and, in the message below,
    // argv[i - 1] is the option and argv[i] its value.
    const std::string_view value = argv[++i];
    bool good = true;
    if (argument == "--scene") {
      options.scenes.emplace(value);
    } else if (argument == "--runs") {
      good = ParseWhole(value, options.runs) && options.runs > 0;
    } else if (argument == "--ticks") {
      const std::size_t comma = value.find(',');
      // The long run must have more ticks than the short one, because their difference is the
      // divisor of the per-tick figures: "250,1250" gives 1000, while "250,250" would divide by
      // zero and is refused.
      good = comma != std::string_view::npos && ParseWhole(value.substr(0, comma), options.shortTicks) &&
             ParseWhole(value.substr(comma + 1), options.longTicks) && options.shortTicks > 0 &&
             options.longTicks > options.shortTicks;
    } else if (argument == "--hallrun") {
      options.hallrun = value;
    } else if (argument == "--love") {
      options.love = value;
    } else if (argument == "--scenes") {
      options.scenesFolder = value;
    } else {
      options.screenshots = value;
    }
    if (!good) {
      std::fprintf(stderr, "bench_love: %s cannot take \"%s\"\n", argv[i - 1], argv[i]);
      return 2;
    }
  }
  return 0;
}

// Looks the program up much as a shell would: a name with a slash is tested as a path by itself,
// any other name is tried in each PATH folder in turn. Empty PATH entries are skipped.
bool FoundInPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string folder(folders.substr(0, colon));
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    // After the last folder there is no colon, so the rest becomes empty and the loop ends. From
    // "/usr/bin:/bin" the first turn tests /usr/bin and leaves "/bin", the second tests /bin and
    // leaves nothing.
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
  }
  return false;
}

// Takes the first three fields of the file as text. If it cannot be read they stay empty and the
// line shows only the core count.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen + " (1, 5, 15 min) on " +
         std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores";
}

// Takes its own copy because it sorts. An odd count gives the middle value, an even one the mean
// of the two middle values: 1, 2, 4, 9 gives 3. The 0 for an empty list is no measurement, so Row
// checks for empty lists first.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One program's figures on one scene.
struct Figures {
  // The lists hold one value per successful pair of runs, except firstFrame, which gets one from
  // each run that reported a first frame. Their lengths can therefore differ.
  std::vector<double> cpuPerTick;     // ms
  std::vector<double> sharePercent;   // of one core
  std::vector<double> serverPerTick;  // ms
  std::vector<double> firstFrame;     // ms
  // The highest peak of all runs, short, long and first-frame ones alike, and not a median.
  double peakMiB = 0;
  std::string failure;

  // Used for each single run. It keeps the first failure text, and adds a first-frame time only if
  // the run has one, converted from seconds to milliseconds.
  void Take(const RunResult& run) {
    if (!run.failure.empty() && failure.empty()) failure = run.failure;
    if (run.firstFrameSeconds) firstFrame.push_back(*run.firstFrameSeconds * 1000);
    peakMiB = std::max(peakMiB, run.peakMiB);
  }
  // `ticks` is the difference of the two tick counts, not the length of either run. With 0.9 s of
  // processor time over 250 ticks and 2.9 s over 1250, the 2.0 s between them over 1000 ticks make
  // 2 ms per tick.
  void TakePair(const RunResult& shortRun, const RunResult& longRun, int ticks) {
    Take(shortRun);
    Take(longRun);
    // A difference needs both runs, so one failure drops the pair from the per-tick and share
    // lists. Its first-frame times and memory were already taken above.
    if (!shortRun.failure.empty() || !longRun.failure.empty()) return;
    cpuPerTick.push_back((longRun.cpuSeconds - shortRun.cpuSeconds) * 1000 / ticks);
    serverPerTick.push_back((longRun.serverCpuSeconds - shortRun.serverCpuSeconds) * 1000 / ticks);
    // The share divides by the extra wall time, not by ticks: 2.0 s of processor time in 40 s more
    // of wall time is 5 %. A difference of zero or less would give a meaningless share and adds
    // nothing.
    const double wall = longRun.wallSeconds - shortRun.wallSeconds;
    if (wall > 0) sharePercent.push_back((longRun.cpuSeconds - shortRun.cpuSeconds) * 100 / wall);
  }
};

// Measure runs a scene through Run, collects the results in two Figures and hands them to Print,
// whose rows add to the goal counts over all scenes. The options and the display are held by
// reference and must outlive this object; main declares them before it.
class SideBySide {
 public:
  SideBySide(const Options& options, const PrivateDisplay& display, fs::path work)
      : options_(options), display_(display), work_(std::move(work)) {}

  // Measures one scene with both programs and prints its table; false when the scene could not be prepared.
  bool Measure(const Scene& scene) {
    const fs::path hallFolder = work_ / "hall" / scene.name;
    const fs::path loveFolder = work_ / "love" / scene.name;
    std::string error;
    // The second folder is prepared only if the first succeeded, so `error` holds the message of
    // the one that failed.
    if (!PrepareHallFolder(scene, hallFolder, error) ||
        !PrepareLoveFolder(scene, fs::path(SIDE_BY_SIDE_FOLDER) / "love_conf.lua", loveFolder, error)) {
      std::fprintf(stderr, "bench_love: %s\n", error.c_str());
      return false;
    }
    const int shortTicks = options_.shortTicks > 0 ? options_.shortTicks : scene.shortTicks;
    const int longTicks = options_.longTicks > 0 ? options_.longTicks : scene.longTicks;
    const auto hall = [&](int ticks, bool screenshot = false) {
      // Without hallrun's folder watch, as the hall runs: a scene that writes a file (the particles'
      // description) would otherwise reload its scripts again and again.
      return Run(scene, "hall",
                 {options_.hallrun, "--no-reload", "--ticks", std::to_string(ticks), hallFolder.string()}, {},
                 ticks, screenshot);
    };
    // LÖVE gets its tick count through the environment, where hallrun has an option for it.
    // XDG_DATA_HOME moves LÖVE's save folder into the work folder, so the runs leave nothing in
    // the user's home and it goes away with the rest.
    const auto love = [&](int ticks, bool screenshot = false) {
      return Run(
          scene, "love", {options_.love, loveFolder.string()},
          {"VXBENCH_TICKS=" + std::to_string(ticks), "XDG_DATA_HOME=" + (work_ / "love-data").string()},
          ticks, screenshot);
    };
    Figures ours, theirs;
    for (int run = 0; run < options_.runs; ++run) {
      // Interleaved, so that a change of the machine's load falls on both.
      const RunResult hallShort = hall(shortTicks);
      const RunResult loveShort = love(shortTicks);
      // Only the first long run asks for a screenshot. The file name has no run number, so a later
      // one would overwrite it.
      const RunResult hallLong = hall(longTicks, run == 0);
      const RunResult loveLong = love(longTicks, run == 0);
      ours.TakePair(hallShort, hallLong, longTicks - shortTicks);
      theirs.TakePair(loveShort, loveLong, longTicks - shortTicks);
    }
    // First-frame times scatter more than a pair of runs can show, so such scenes get extra short
    // runs. With firstFrameRuns 5 and --runs 3, each program makes 15 of them, and the 6 runs of
    // the pairs above add their times too, 21 in all.
    if (scene.firstFrameColor) {
      for (int run = 0; run < scene.firstFrameRuns * options_.runs; ++run) {
        ours.Take(hall(scene.firstFrameTicks));
        theirs.Take(love(scene.firstFrameTicks));
      }
    }
    Print(scene, ours, theirs);
    return true;
  }

  int goalsMet() const { return goalsMet_; }
  int goals() const { return goals_; }

 private:
  // Starts one program once and waits for its result. A failure is printed with the end of the
  // program's log and still returned, so the remaining runs go on and Figures decides what to
  // leave out.
  RunResult Run(const Scene& scene, const std::string& who, std::vector<std::string> command,
                std::vector<std::string> environment, int ticks, bool screenshot) {
    RunRequest request;
    if (screenshot && !options_.screenshots.empty()) {
      request.screenshot = options_.screenshots / (scene.name + "-" + who + ".png");
    }
    request.command = std::move(command);
    request.environment = std::move(environment);
    // The counter runs over both programs and all scenes, so no run overwrites the log of another.
    request.log = work_ / (scene.name + "-" + who + "-" + std::to_string(++runs_) + ".log");
    request.firstFrameColor = scene.firstFrameColor;
    // Allows 30 s on top of the nominal length of the run at 40 ms a tick: 1500 ticks take 60 s
    // and may last 90 s.
    request.timeout = std::chrono::seconds(30 + ticks * 40 / 1000);
    RunResult result = MeasureRun(display_, request);
    if (!result.failure.empty()) {
      std::fprintf(stderr, "bench_love: scene %s: %s; the end of its output:\n%s", scene.name.c_str(),
                   result.failure.c_str(), LogTail(request.log, 12).c_str());
    }
    return result;
  }

  // One row: both figures (medians), LÖVE's over ours (1 or more: the hall does as well or better) and the
  // goal, when the row has one. `goal` gets our figure and LÖVE's and says whether the goal is met.
  void Row(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs,
           const char* unit, const char* goalText = nullptr,
           const std::function<bool(double, double)>& goal = nullptr) {
    // An empty list is printed as "failed", so that the 0 of Median cannot pass for a measured
    // value.
    const auto cell = [unit](const std::vector<double>& values) {
      if (values.empty()) return std::string("failed");
      char text[64];
      std::snprintf(text, sizeof text, "%.2f %s", Median(values), unit);
      return std::string(text);
    };
    std::printf("  %-22s %14s %14s", what, cell(ours).c_str(), cell(theirs).c_str());
    // Without both figures there is no ratio and no goal, and the row does not enter the goal
    // counts.
    if (ours.empty() || theirs.empty()) {
      std::printf("\n");
      return;
    }
    // The ratio has our figure below the line: 3 ms for LÖVE and 2 ms for the hall print 1.50.
    const double mine = Median(ours), anchor = Median(theirs);
    // Below the printed precision a ratio says nothing (the difference of two runs can even be negative).
    if (mine >= 0.005 && anchor >= 0.005) {
      std::printf(" %10.2f", anchor / mine);
    } else {
      std::printf(" %10s", "");
    }
    if (goal) {
      const bool met = goal(mine, anchor);
      ++goals_;
      goalsMet_ += met ? 1 : 0;
      std::printf("   %s: %s", goalText, met ? "met" : "MISSED");
    }
    std::printf("\n");
  }

  void Print(const Scene& scene, const Figures& ours, const Figures& theirs) {
    const auto atMostLove = [](double mine, double anchor) { return mine <= anchor; };
    std::printf("\n== %s: %s\n", scene.name.c_str(), scene.about.c_str());
    // "Ö" is two bytes in UTF-8: the columns holding it are one wider.
    std::printf("  %-22s %14s %15s %11s   %s\n", "", "hall", "LÖVE", "LÖVE/hall", "goal");
    Row("CPU per tick", ours.cpuPerTick, theirs.cpuPerTick, "ms", "at most LÖVE's", atMostLove);
    if (scene.shareGoalPercent) {
      // The goal is a fixed limit from the scene, and the figure must stay strictly below it.
      // LÖVE's share is shown for comparison and plays no part in it.
      const double limit = *scene.shareGoalPercent;
      char goal[64];
      std::snprintf(goal, sizeof goal, "under %g%% of a core", limit);
      Row("share of one core", ours.sharePercent, theirs.sharePercent, "%", goal,
          [limit](double mine, double) { return mine < limit; });
    } else {
      Row("share of one core", ours.sharePercent, theirs.sharePercent, "%");
    }
    Row("X server CPU per tick", ours.serverPerTick, theirs.serverPerTick, "ms");
    if (scene.firstFrameColor) {
      Row("exec to first frame", ours.firstFrame, theirs.firstFrame, "ms", "at most LÖVE's", atMostLove);
      // Shows the spread behind the median as lowest and highest in whole milliseconds, or "-"
      // when no run gave a first frame.
      const auto range = [](const std::vector<double>& values) {
        if (values.empty()) return std::string("-");
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        char text[64];
        std::snprintf(text, sizeof text, "%.0f-%.0f", *low, *high);
        return std::string(text);
      };
      std::printf("  %-22s %14s %14s    (%zu and %zu runs)\n", "  range", range(ours.firstFrame).c_str(),
                  range(theirs.firstFrame).c_str(), ours.firstFrame.size(), theirs.firstFrame.size());
    }
    // Each peak is already one maximum, so a list of one value passes through Median unchanged.
    Row("peak memory", {ours.peakMiB}, {theirs.peakMiB}, "MiB", "at most LÖVE's", atMostLove);
    // Brings the finished table out before the next scene, which can run for minutes, also when
    // stdout is a pipe or a file.
    std::fflush(stdout);
  }

  const Options& options_;
  const PrivateDisplay& display_;
  fs::path work_;
  int runs_ = 0;
  int goals_ = 0;
  int goalsMet_ = 0;
};

// A temporary folder for the run, removed at the end.
class WorkFolder {
 public:
  WorkFolder() {
    // mkdtemp replaces the X's in place, so it needs a writable string. If it fails, path_ stays
    // empty, which main checks and which keeps the destructor from removing anything.
    std::string pattern = (fs::temp_directory_path() / "vxbench-love-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // --help and --version end with status 0, an unusable command line with 2.
  if (const int parsed = ParseOptions(argc, argv, options); parsed != 0) return parsed == 1 ? 0 : 2;
  // Checked before anything is created or started. A machine without LÖVE ends with status 0, so
  // the skip does not count as a failure.
  if (!FoundInPath(options.love)) {
    std::printf("LÖVE (%s) is not installed: the side-by-side benchmark is skipped (Debian package love)\n",
                options.love.c_str());
    return 0;
  }
  std::vector<Scene> scenes;
  std::string error;
  if (!FindScenes(options.scenesFolder, scenes, error)) {
    std::fprintf(stderr, "bench_love: %s\n", error.c_str());
    return 1;
  }
  if (!options.scenes.empty()) {
    std::erase_if(scenes, [&](const Scene& scene) { return options.scenes.count(scene.name) == 0; });
    // Fewer scenes left than names asked for means that some name matched nothing: two names and
    // one scene found stops here, before any measurement.
    if (scenes.size() != options.scenes.size()) {
      std::fprintf(stderr, "bench_love: no such scene among those in %s\n", options.scenesFolder.c_str());
      return 2;
    }
  }
  // Declared before the display, so it is destroyed after it: the X server's log lies in this
  // folder, which must exist for as long as the display does.
  const WorkFolder work;
  if (work.path().empty()) {
    std::fputs("bench_love: no temporary folder\n", stderr);
    return 1;
  }
  PrivateDisplay display;
  if (!display.Start(1280, 1024, work.path() / "xvfb.log", error)) {
    std::fprintf(stderr, "bench_love: %s\n", error.c_str());
    return 1;
  }
  std::printf("hallrun and LÖVE side by side on a private Xvfb (%s, 1280x1024x24), %d run(s) a scene\n",
              display.name().c_str(), options.runs);
  std::printf("load at the start: %s\n", LoadAverage().c_str());
  std::fflush(stdout);
  SideBySide bench(options, display, work.path());
  bool prepared = true;
  // Measure stands on the left of && so that it runs for every scene, even after one could not be
  // prepared. The exit status reports that; missed goals do not change it.
  for (const Scene& scene : scenes) prepared = bench.Measure(scene) && prepared;
  std::printf("\nload at the end: %s\n", LoadAverage().c_str());
  std::printf("goals met: %d of %d\n", bench.goalsMet(), bench.goals());
  return prepared ? 0 : 1;
}
