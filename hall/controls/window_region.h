// The window shape of a skinned dialog: every pixel that is not the key colour.
#pragma once

#include <initializer_list>
#include <vector>

#include "hall/controls/skin_image.h"
#include "ui/geometry.h"
#include "ui/image.h"

// Runs of non-key pixels as one-pixel-high rectangles, row by row from the top, left to right in a row.
std::vector<ui::Rect> RegionFromPixels(const ui::Surface& pixels, ui::Colour key);

// A scratch surface of the client size filled with the key colour, the pictures drawn over it in order with
// the key colour left out, and the region of what is not the key colour.
std::vector<ui::Rect> SkinRegion(ui::Size client, std::initializer_list<const CVXImage*> pictures,
                                 ui::Colour key);
