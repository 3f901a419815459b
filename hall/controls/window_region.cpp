/*
 * Turns pixels into a window shape: SkinRegion paints the pictures on a scratch surface, and
 * RegionFromPixels collects its runs of other colours.
 */
#include "hall/controls/window_region.h"

#include <vector>

#include "ui/canvas.h"

std::vector<ui::Rect> RegionFromPixels(const ui::Surface& pixels, ui::Colour key) {
  std::vector<ui::Rect> region;
  std::vector<ui::Colour> row(static_cast<std::size_t>(pixels.width()));
  const int width = pixels.width();
  for (int y = 0; y < pixels.height(); ++y) {
    pixels.ReadRow(y, row);
    int x = 0;
    while (x < width) {
      while (x < width && row[x] == key) ++x;
      const int start = x;
      while (x < width && row[x] != key) ++x;
      // A row ending in key pixels stops the first scan at the width, leaving an empty run that
      // must not be added.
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
      // Drawing leaves key pixels out, so a later picture cannot cut holes into an earlier one.
      if (picture != nullptr) picture->Draw(canvas, key);
    }
  }
  return RegionFromPixels(scratch, key);
}
