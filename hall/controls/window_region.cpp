#include "hall/controls/window_region.h"

#include "ui/canvas.h"

std::vector<ui::Rect> RegionFromPixels(const ui::Surface& pixels, ui::Colour key) {
  std::vector<ui::Rect> region;
  for (int y = 0; y < pixels.height(); ++y) {
    int x = 0;
    while (x < pixels.width()) {
      while (x < pixels.width() && pixels.Pixel(x, y) == key) ++x;
      const int start = x;
      while (x < pixels.width() && pixels.Pixel(x, y) != key) ++x;
      if (x > start) region.push_back({start, y, x, y + 1});
    }
  }
  return region;
}

std::vector<ui::Rect> SkinRegion(ui::Size client, std::initializer_list<const CVXImage*> pictures,
                                 ui::Colour key) {
  ui::Surface scratch(client.width, client.height);
  if (!scratch.valid()) return {};
  scratch.Fill(key);
  {
    ui::Canvas canvas(scratch);
    for (const CVXImage* picture : pictures) {
      if (picture != nullptr) picture->Draw(canvas, key);
    }
  }
  return RegionFromPixels(scratch, key);
}
