// An off-screen drawing surface of a fixed size, painted on and then copied to a window in one step.
#pragma once

#include <optional>

#include "ui/canvas.h"
#include "ui/geometry.h"
#include "ui/image.h"

class CMemDC {
 public:
  CMemDC() = default;
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;
  virtual ~CMemDC() = default;

  // False when a surface of that size cannot be made; an earlier buffer is then kept.
  bool CreateBuffer(int width, int height);
  ui::Size GetBufferSize() const;
  bool HasBuffer() const { return surface_.has_value(); }
  // Null before CreateBuffer succeeded.
  ui::Surface* Buffer() { return surface_ ? &*surface_ : nullptr; }
  const ui::Surface* Buffer() const { return surface_ ? &*surface_ : nullptr; }
  // Copies the whole buffer to the canvas at 0,0.
  void CopyTo(ui::Canvas& target) const;

 private:
  std::optional<ui::Surface> surface_;
};
