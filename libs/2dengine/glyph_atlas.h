// The glyph cache of text: each character of each font rendered once into a page shared by all fonts (1024 x
// 1024, packed in shelves), cut to the pixels it inks, so that text is batches of quads from one texture and
// a frame of text uploads nothing new. Pages are kept for the canvas's life; when all of them are full
// (kMaxPages) every glyph starts afresh on new pages. A page is never drawn over: a draw list that holds an
// old page still draws the glyphs it showed, so text drawn earlier in a frame stays right.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace vx2d {

struct Texture;

struct Glyph {
  int page = -1;     // -1: nothing to draw (a space, a character the font cannot render)
  int x = 0, y = 0;  // in the page
  int width = 0, height = 0;
  int left = 0, top = 0;  // where the inked box lies from the pen position at the line's top
  int advance = 0;
};

// One character of a laid-out line: its glyph and where the pen stands.
struct PlacedGlyph {
  Glyph glyph;
  float x;
};

class GlyphAtlas {
 public:
  explicit GlyphAtlas(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~GlyphAtlas() = default;
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  const Glyph& Get(TTF_Font* font, char32_t character);
  // A page's texture; it takes a new serial whenever a glyph is added to it.
  const Texture& PageTexture(int page) const { return *pages_[static_cast<std::size_t>(page)].texture; }
  // The glyphs of a line of UTF-8 text placed by their advances from x 0; the line's width. All of them lie
  // on pages of the cache as it is afterwards: a line whose glyphs pass all the pages shows those that fit.
  float Place(TTF_Font* font, std::string_view utf8, std::vector<PlacedGlyph>& out);

  static constexpr int kPageSize = 1024;
  static constexpr std::size_t kMaxPages = 8;

 private:
  struct Page {
    std::shared_ptr<Texture> texture;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
  };
  bool Reserve(int width, int height, Glyph& glyph);
  float PlaceOnce(TTF_Font* font, std::string_view utf8, std::vector<PlacedGlyph>& out);

  SDL_Renderer* renderer_;
  std::vector<Page> pages_;
  std::unordered_map<TTF_Font*, std::unordered_map<char32_t, Glyph>> fonts_;
  std::uint64_t restarts_ = 0;
  bool mayRestart_ = true;  // false while a line is placed again after its glyphs made the pages restart
  Glyph unplaced_;          // a glyph that found no room while no restart may happen; not kept
};

}  // namespace vx2d
