/*
 * Makes, measures and copies out an off-screen surface; without a buffer the size is a default
 * ui::Size and copying draws nothing.
 */
#include "hall/controls/mem_dc.h"

bool CMemDC::CreateBuffer(int width, int height) {
  ui::Surface surface(width, height);
  if (!surface.valid()) return false;
  surface_.emplace(std::move(surface));
  return true;
}

ui::Size CMemDC::GetBufferSize() const {
  return surface_ ? ui::Size{surface_->width(), surface_->height()} : ui::Size{};
}

void CMemDC::CopyTo(ui::Canvas& target) const {
  if (surface_) target.DrawSurface(*surface_, {0, 0});
}
