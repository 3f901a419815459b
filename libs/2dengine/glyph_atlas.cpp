#include "libs/2dengine/glyph_atlas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "libs/2dengine/canvas.h"
#include "libs/2dengine/text_layout.h"

namespace vx2d {
namespace {

constexpr int kPadding = 1;  // between glyphs, so that filtering never bleeds
constexpr int kMaxGlyphSide = 512;

}  // namespace

bool GlyphAtlas::Reserve(int width, int height, Glyph& glyph) {
  auto fits = [&](Page& page) {
    if (page.shelfX + width + kPadding > kPageSize) {
      page.shelfY += page.shelfHeight + kPadding;
      page.shelfX = 0;
      page.shelfHeight = 0;
    }
    return page.shelfY + height + kPadding <= kPageSize;
  };
  if (pages_.empty() || !fits(pages_.back())) {
    if (pages_.size() >= kMaxPages) {
      if (!mayRestart_) return false;
      // Full: every glyph starts afresh on new pages (drawn text asks again for what it needs). The old ones
      // go with the last draw list that holds them.
      fonts_.clear();
      pages_.clear();
      ++restarts_;
    }
    Page page;
    page.texture = std::make_shared<Texture>();
    page.texture->texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                              kPageSize, kPageSize);
    if (page.texture->texture == nullptr) return false;
    page.texture->width = page.texture->height = kPageSize;
    SDL_SetTextureBlendMode(page.texture->texture, SDL_BLENDMODE_BLEND);
    pages_.push_back(page);
  }
  Page& page = pages_.back();
  if (!fits(page)) return false;
  glyph.page = static_cast<int>(pages_.size()) - 1;
  glyph.x = page.shelfX;
  glyph.y = page.shelfY;
  page.shelfX += width + kPadding;
  page.shelfHeight = std::max(page.shelfHeight, height);
  return true;
}

const Glyph& GlyphAtlas::Get(TTF_Font* font, char32_t character) {
  auto& glyphs = fonts_[font];
  auto found = glyphs.find(character);
  if (found != glyphs.end()) return found->second;
  Glyph glyph;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  if (TTF_GlyphMetrics32(font, character, &minX, &maxX, &minY, &maxY, &glyph.advance) != 0) glyph.advance = 0;
  // The glyph as a one-character line: the pen at its left, the line's top at its top; then cut to its ink.
  SDL_Surface* cell =
      character > 0x20 ? TTF_RenderGlyph32_Blended(font, character, SDL_Color{255, 255, 255, 255}) : nullptr;
  SDL_Surface* converted =
      cell != nullptr ? SDL_ConvertSurfaceFormat(cell, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
  if (cell != nullptr) SDL_FreeSurface(cell);
  if (converted != nullptr) {
    int left = converted->w, right = -1, top = converted->h, bottom = -1;
    SDL_LockSurface(converted);
    for (int y = 0; y < converted->h; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(converted->pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * converted->pitch);
      for (int x = 0; x < converted->w; ++x) {
        if ((row[x] >> 24) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    const int width = right - left + 1, height = bottom - top + 1;
    const bool drawable = right >= left && width <= kMaxGlyphSide && height <= kMaxGlyphSide;
    if (drawable && Reserve(width, height, glyph)) {
      const SDL_Rect area{glyph.x, glyph.y, width, height};
      const auto* first = static_cast<const std::uint8_t*>(converted->pixels) +
                          static_cast<std::ptrdiff_t>(top) * converted->pitch +
                          static_cast<std::ptrdiff_t>(left) * 4;
      Texture& page = *pages_[static_cast<std::size_t>(glyph.page)].texture;
      SDL_UpdateTexture(page.texture, &area, first, converted->pitch);
      page.Renew();
      glyph.width = width;
      glyph.height = height;
      glyph.left = left;
      glyph.top = top;
    } else {
      glyph.page = -1;
    }
    SDL_UnlockSurface(converted);
    SDL_FreeSurface(converted);
    if (drawable && glyph.page < 0 && !mayRestart_) {
      // No room until the pages may start afresh: not drawn this time, made again when next asked for.
      unplaced_ = glyph;
      return unplaced_;
    }
  }
  // Reserve may have started the font afresh: the map is looked up again.
  return fonts_[font].emplace(character, glyph).first->second;
}

float GlyphAtlas::Place(TTF_Font* font, std::string_view utf8, std::vector<PlacedGlyph>& out) {
  const std::uint64_t restarts = restarts_;
  const float width = PlaceOnce(font, utf8, out);
  if (restarts_ == restarts) return width;
  // The pages started afresh while the line was placed: its first glyphs name pages that are gone. Placed
  // again on the fresh pages, and no restart this time, which would lose the line's start once more.
  mayRestart_ = false;
  const float again = PlaceOnce(font, utf8, out);
  mayRestart_ = true;
  return again;
}

float GlyphAtlas::PlaceOnce(TTF_Font* font, std::string_view utf8, std::vector<PlacedGlyph>& out) {
  out.clear();
  float pen = 0;
  ForEachCharacter(utf8, [&](std::size_t, std::size_t, char32_t character) {
    const Glyph& glyph = Get(font, character);
    out.push_back({glyph, pen});
    pen += static_cast<float>(glyph.advance);
    return true;
  });
  return pen;
}

}  // namespace vx2d
