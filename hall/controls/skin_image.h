// CVXImage: a skin picture placed at a rectangle of its owner window and drawn stretched into it with a key
// colour left out.
#pragma once

#include <memory>

#include "ui/canvas.h"
#include "ui/geometry.h"
#include "ui/image.h"

class CVXImage {
 public:
  CVXImage() = default;
  virtual ~CVXImage() = default;

  // Keeps the picture and the place. False without a picture (a missing skin file); the place is kept even
  // then, since dialogs take their size from it.
  bool Setup(std::shared_ptr<const ui::Image> picture, const ui::Rect& place);
  // Draws the whole picture into the place, leaving the target's pixels of `transparent` colour as they were.
  // Nothing without a picture.
  void Draw(ui::Canvas& canvas, ui::Colour transparent) const;
  const ui::Rect& GetPlace() const { return place_; }
  bool HasPicture() const { return picture_ != nullptr; }
  const std::shared_ptr<const ui::Image>& Picture() const { return picture_; }

 private:
  std::shared_ptr<const ui::Image> picture_;
  ui::Rect place_;
};
