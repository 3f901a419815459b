// The canvas's text: lines drawn from the glyph cache, and laid-out paragraphs kept while they are drawn, so
// that a frame full of unchanged text lays out nothing and uploads nothing.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "libs/2dengine/canvas.h"

namespace vx2d {
namespace {

// The font's address stands for the font in layout keys, so a kept layout is valid only while that
// font stays open.
std::string FontKey(const TTF_Font* font) {
  return std::to_string(reinterpret_cast<std::uintptr_t>(font));
}

}  // namespace

TTF_Font* Canvas::Font(int size) {
  return fonts_.Get(FontRequest{"", size, false});
}

// One font serves the whole text: if the chosen one does not cover it, all of it moves to the
// default font. Without a default the chosen font is used anyway.
TTF_Font* Canvas::FontFor(const FontRequest& font, std::string_view utf8) {
  TTF_Font* chosen = fonts_.Get(font);
  if (chosen == nullptr || font.family.empty()) return chosen;
  if (FontSet::Covers(chosen, utf8)) return chosen;
  TTF_Font* fallback = fonts_.Default(font);
  return fallback != nullptr ? fallback : chosen;
}

// Place fills the shared placed_ list, which the next placing or measuring overwrites, so it is
// drawn straight away.
float Canvas::DrawLineOfText(TTF_Font* font, std::string_view utf8, float x, float y, std::uint32_t argb) {
  if (utf8.empty() || font == nullptr) return 0;
  const float width = atlas_.Place(font, utf8, placed_);
  DrawGlyphs(placed_, x, y, argb);
  return width;
}

// Wraps only when font, width and text have not been met together before. The returned lines
// belong to the cache entry and must not be kept past it.
const std::vector<TextLine>& Canvas::Layout(TTF_Font* font, std::string_view utf8, float width) {
  // Zero stands for no wrapping. The cap keeps the cast within an int.
  const int wrap = width > 0 ? static_cast<int>(std::min(width, 1e9f)) : 0;
  std::string key = FontKey(font) + ' ' + std::to_string(wrap);
  // Ends the width, so that width 10 with text "05" and width 100 with text "5" get different
  // keys.
  key += '\0';
  key += utf8;
  auto found = layouts_.find(key);
  if (found == layouts_.end()) {
    auto advance = [this, font](char32_t character) {
      return static_cast<float>(fonts_.Advance(font, character));
    };
    found = layouts_
                .emplace(std::move(key),
                         LayoutEntry{WrapText(utf8, static_cast<float>(wrap), advance), frameNumber_})
                .first;
  }
  // Marks the entry as used in this frame, for found and new entries alike.
  found->second.lastFrame = frameNumber_;
  return found->second.lines;
}

void Canvas::DrawText(std::string_view utf8, float x, float y, int size, std::uint32_t argb) {
  DrawLineOfText(Font(size), utf8, x, y, argb);
}

// Both results are set to zero first and stay so without a font. Empty text still gets the font's
// height.
void Canvas::MeasureText(std::string_view utf8, int size, int* width, int* height) {
  *width = 0;
  *height = 0;
  TTF_Font* font = Font(size);
  if (font == nullptr) return;
  *height = TTF_FontHeight(font);
  if (!utf8.empty()) *width = static_cast<int>(atlas_.Place(font, utf8, placed_));
}

float Canvas::Advance(char32_t character, int size) {
  TTF_Font* font = Font(size);
  return font != nullptr ? static_cast<float>(fonts_.Advance(font, character)) : 0;
}

int Canvas::LineHeight(const FontRequest& font) {
  TTF_Font* opened = fonts_.Get(font);
  return opened != nullptr ? TTF_FontLineSkip(opened) : 0;
}

float Canvas::DrawTextIn(const FontRequest& request, std::string_view utf8, float x, float y, float width,
                         TextAlign align, std::uint32_t argb) {
  TTF_Font* font = FontFor(request, utf8);
  if (font == nullptr) return 0;
  const auto lineHeight = static_cast<float>(TTF_FontLineSkip(font));
  const std::vector<TextLine>& lines = Layout(font, utf8, width);
  // Lines above or below the clip are not rendered at all: a long chat pane costs what it shows.
  float top = -1e30f, bottom = 1e30f;
  // Only under a pure translation can the clip be compared with line positions; otherwise all
  // lines are drawn.
  if (!state_.clips.empty() && state_.transform.IsTranslation()) {
    // Brings the clip into the text's coordinates: a clip top of 100 under an offset of 30 becomes
    // 70.
    top = state_.clips.back().top - state_.transform.f;
    bottom = state_.clips.back().bottom - state_.transform.f;
  }
  float lineY = y;
  for (const TextLine& line : lines) {
    if (lineY + lineHeight >= top && lineY <= bottom) {
      const float lineX = width > 0 ? AlignedX(align, x, width, line.width) : x;
      DrawLineOfText(font, utf8.substr(line.begin, line.end - line.begin), lineX, lineY, argb);
    }
    lineY += lineHeight;
  }
  // Counts the skipped lines too, so the height does not depend on the clip.
  return lineHeight * static_cast<float>(lines.size());
}

// Uses the same font choice and layout as DrawTextIn, so the measured size matches what is drawn
// and the wrapping is shared.
TextExtent Canvas::MeasureTextIn(const FontRequest& request, std::string_view utf8, float width) {
  TextExtent extent;
  TTF_Font* font = FontFor(request, utf8);
  if (font == nullptr) return extent;
  const std::vector<TextLine>& lines = Layout(font, utf8, width);
  for (const TextLine& line : lines) extent.width = std::max(extent.width, line.width);
  extent.lines = static_cast<int>(lines.size());
  extent.height = static_cast<float>(TTF_FontLineSkip(font)) * static_cast<float>(lines.size());
  return extent;
}

}  // namespace vx2d
