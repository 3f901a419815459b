// The window kit's hot paths: drawing a skin with its key colour left out, and posted messages.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <deque>
#include <functional>
#include <mutex>

#include "ratio_main.h"
#include "ui/canvas.h"
#include "ui/dialog.h"

namespace {

constexpr int kWidth = 550;
constexpr int kHeight = 286;

// A skin the size of the updater window with a magenta border and holes.
std::shared_ptr<ui::Image> Skin() {
  ui::Surface pixels(kWidth, kHeight);
  pixels.Fill(ui::kMagenta);
  ui::Canvas canvas(pixels);
  canvas.FillRect({4, 4, kWidth - 4, kHeight - 4}, {40, 80, 160});
  for (int x = 20; x < kWidth - 20; x += 40) canvas.FillRect({x, 30, x + 10, 40}, ui::kMagenta);
  return ui::Image::FromSurface(pixels);
}

void BM_DrawSkinKeyed(benchmark::State& state) {
  auto skin = Skin();
  ui::Surface target(kWidth, kHeight);
  ui::Canvas canvas(target);
  for (auto _ : state) {
    canvas.DrawImage(*skin, {0, 0, kWidth, kHeight}, std::nullopt, ui::kMagenta);
    cairo_surface_flush(target.cairo());
  }
}
BENCHMARK(BM_DrawSkinKeyed);

// The same copy as a plain cairo paint, with nothing left out.
void BM_CairoPaintPlain(benchmark::State& state) {
  auto skin = Skin();
  ui::Surface target(kWidth, kHeight);
  cairo_t* context = cairo_create(target.cairo());
  for (auto _ : state) {
    cairo_set_source_surface(context, skin->pixels().cairo(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_NEAREST);
    cairo_paint(context);
    cairo_surface_flush(target.cairo());
  }
  cairo_destroy(context);
}
BENCHMARK(BM_CairoPaintPlain);

class Sink : public ui::Dialog {
 public:
  std::intptr_t sum = 0;

 protected:
  std::intptr_t OnMessage(std::uint32_t, std::intptr_t w, std::intptr_t) override { return sum += w; }
};

constexpr int kMessages = 1000;

void BM_PostAndPump(benchmark::State& state) {
  ui::Start(ui::Backend::Headless);
  Sink sink;
  sink.Create({u"sink", {10, 10}, {}});
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) ui::Post(sink.handle(), ui::kWmUser, i, 0);
    ui::PumpPending();
  }
  benchmark::DoNotOptimize(sink.sum);
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PostAndPump);

// The least a thread-safe queue of calls does: one locked push and one locked pop per message.
void BM_LockedQueue(benchmark::State& state) {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;
  std::intptr_t sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kMessages; ++i) {
      std::lock_guard lock(mutex);
      queue.emplace_back([&sum, i] { sum += i; });
    }
    for (;;) {
      std::function<void()> call;
      {
        std::lock_guard lock(mutex);
        if (queue.empty()) break;
        call = std::move(queue.front());
        queue.pop_front();
      }
      call();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_LockedQueue);

}  // namespace

int main(int argc, char** argv) {
  return vxbench::RunWithRatios(
      argc, argv,
      {{"BM_DrawSkinKeyed", "BM_CairoPaintPlain", 0.8}, {"BM_PostAndPump", "BM_LockedQueue", 0.5}});
}
