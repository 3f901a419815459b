// The window shape of a dialog skin: the region of non-key pixels against a plain scan of the same pixels
// held in a bare buffer (the least any region builder does).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "hall/controls/window_region.h"
#include "ratio_main.h"
#include "ui/canvas.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A skin with rounded corners and a few key-coloured holes, as login backgrounds have.
bool IsKey(int x, int y) {
  const bool corner = (x < 6 || x >= kWidth - 6) && (y < 6 || y >= kHeight - 6);
  const bool hole = (x / 16) % 5 == 0 && (y / 12) % 7 == 0;
  return corner || hole;
}

void BM_SkinRegion(benchmark::State& state) {
  ui::Surface skin(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) skin.SetPixel(x, y, IsKey(x, y) ? ui::kMagenta : ui::Colour{90, 60, 30});
  }
  for (auto _ : state) benchmark::DoNotOptimize(RegionFromPixels(skin, ui::kMagenta));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SkinRegion);

void BM_PlainRowScan(benchmark::State& state) {
  constexpr std::uint32_t kKey = 0xFFFF00FF;
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = IsKey(x, y) ? kKey : 0xFF5A3C1E;
  }
  for (auto _ : state) {
    std::vector<ui::Rect> region;
    for (int y = 0; y < kHeight; ++y) {
      const std::uint32_t* row = &pixels[y * kWidth];
      int x = 0;
      while (x < kWidth) {
        while (x < kWidth && row[x] == kKey) ++x;
        const int start = x;
        while (x < kWidth && row[x] != kKey) ++x;
        if (x > start) region.push_back({start, y, x, y + 1});
      }
    }
    benchmark::DoNotOptimize(region);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PlainRowScan);

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(argc, argv, {{"BM_SkinRegion", "BM_PlainRowScan", 0.5}});
}
