// The pack loader: name hashing, opening a large directory, and loading a large entry against a plain read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hall/res/pack_loader.h"
#include "hall/res/pack_writer.h"
#include "ratio_main.h"

namespace {

namespace fs = std::filesystem;

// 64 MiB, 67,108,864 bytes. The pack's entry, the plain read and both byte counts use it, so the
// two benchmarks stay comparable when it changes.
constexpr std::size_t kLargeEntry = 64u << 20;

// Packs made once per run in a folder of this process, removed at exit.
class Fixtures {
 public:
  Fixtures() {
    // The random number keeps processes that run at the same time out of each other's folders.
    folder_ = fs::temp_directory_path() / ("vx_pack_bench_" + std::to_string(std::random_device()()));
    fs::create_directories(folder_);
    res::PackWriter many;
    const std::string data(100, 'd');
    for (int k = 0; k < 10000; ++k) many.Add("Image\\Hall\\item_" + std::to_string(k) + ".png", data);
    many.Write(ManyPath());
    res::PackWriter large;
    large.Add("large.bin", std::vector<std::uint8_t>(kLargeEntry, 0x5a));
    large.Write(LargePath());
  }
  ~Fixtures() {
    // The error_code form does not throw, which matters in a destructor that runs at exit.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path ManyPath() const { return folder_ / "many.vxp"; }
  fs::path LargePath() const { return folder_ / "large.vxp"; }

 private:
  fs::path folder_;
};

// The packs are built on the first call and stay for the whole process. Later calls return the
// same object.
const Fixtures& Packs() {
  static const Fixtures fixtures;
  return fixtures;
}

// One name of the given length, like "Image\\Hall\\...\\bg.png".
void BM_NameToId(benchmark::State& state) {
  // The prefix has 11 characters. For a length of 16 it is cut or filled to 12, adding one 'n',
  // and ".png" brings it to 16. Lengths below 15 would cut into the prefix.
  std::string name = "Image\\Hall\\";
  name.resize(static_cast<std::size_t>(state.range(0)) - 4, 'n');
  name += ".png";
  for (auto _ : state) benchmark::DoNotOptimize(NameToId(name));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_NameToId)->Arg(16)->Arg(32)->Arg(64)->Arg(255);

void BM_OpenTenThousandEntries(benchmark::State& state) {
  const fs::path path = Packs().ManyPath();
  for (auto _ : state) {
    // A new loader in each turn, so that each one opens the pack and reads its directory again.
    CVXPFileLoader loader;
    if (!loader.OpenPath(path)) state.SkipWithError("cannot open the pack");
    benchmark::DoNotOptimize(loader.Records().data());
  }
}
BENCHMARK(BM_OpenTenThousandEntries)->Unit(benchmark::kMicrosecond);

void BM_LoadLargeEntry(benchmark::State& state) {
  const fs::path path = Packs().LargePath();
  for (auto _ : state) {
    CVXPFileLoader loader;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    // The time covers opening the pack as well as loading the entry, whereas the anchor finds its
    // offset before the loop.
    if (!loader.OpenPath(path) || !loader.Load("large.bin", &data, &size)) state.SkipWithError("cannot load");
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeEntry));
}
BENCHMARK(BM_LoadLargeEntry)->Unit(benchmark::kMillisecond);

// The same bytes read into a fresh buffer with one plain read.
void BM_PlainReadLargeEntry(benchmark::State& state) {
  const fs::path path = Packs().LargePath();
  // Takes the last 64 MiB of the file, which are the entry's bytes as long as the writer puts the
  // data at the end.
  const long start = static_cast<long>(fs::file_size(path) - kLargeEntry);
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // Left uninitialised: plain make_unique would first zero 64 MiB and add that to the anchor's
    // time.
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kLargeEntry);
    std::fseek(file, start, SEEK_SET);
    if (std::fread(buffer.get(), 1, kLargeEntry, file) != kLargeEntry) state.SkipWithError("short read");
    std::fclose(file);
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeEntry));
}
BENCHMARK(BM_PlainReadLargeEntry)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Builds the packs before any benchmark runs, so that no timing includes it.
  Packs();
  return vxbench::RunWithRatios(argc, argv, {{"BM_LoadLargeEntry", "BM_PlainReadLargeEntry", 0.9}});
}
