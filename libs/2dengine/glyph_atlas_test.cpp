// The glyph cache on SDL's software renderer: glyphs made once, packed into shared pages, started afresh when
// the pages are full.
#include "libs/2dengine/glyph_atlas.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <set>

#include "libs/2dengine/fonts.h"

namespace {

class GlyphAtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string file = vx2d::FindFontFile();
    if (file.empty()) GTEST_SKIP() << "no font installed";
    ASSERT_EQ(TTF_Init(), 0);
    surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    small = TTF_OpenFont(file.c_str(), 14);
    large = TTF_OpenFont(file.c_str(), 100);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
  }
  void TearDown() override {
    if (small != nullptr) TTF_CloseFont(small);
    if (large != nullptr) TTF_CloseFont(large);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_FreeSurface(surface);
    if (small != nullptr) TTF_Quit();
  }
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  TTF_Font* small = nullptr;
  TTF_Font* large = nullptr;
};

TEST_F(GlyphAtlasTest, GlyphsAreMadeOnceAndFontsSharePages) {
  vx2d::GlyphAtlas atlas(renderer);
  const vx2d::Glyph first = atlas.Get(small, U'大');
  EXPECT_EQ(first.page, 0);
  EXPECT_GT(first.width, 6);
  EXPECT_GT(first.advance, 10);
  const vx2d::Glyph again = atlas.Get(small, U'大');
  EXPECT_EQ(again.x, first.x);
  EXPECT_EQ(again.y, first.y);
  const vx2d::Glyph other = atlas.Get(large, U'大');  // another font: its own glyph on the same page
  EXPECT_EQ(other.page, 0);
  EXPECT_NE(other.x, first.x);
  EXPECT_GT(other.width, first.width * 4);
  EXPECT_EQ(atlas.Get(small, U' ').page, -1);  // nothing to draw, but an advance
  EXPECT_GT(atlas.Get(small, U' ').advance, 0);
  std::vector<vx2d::PlacedGlyph> placed;
  const float width = atlas.Place(small, "a 大", placed);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[2].x, static_cast<float>(atlas.Get(small, U'a').advance + atlas.Get(small, U' ').advance));
  EXPECT_EQ(width, placed[2].x + static_cast<float>(first.advance));
}

TEST_F(GlyphAtlasTest, FullPagesStartTheGlyphsAfresh) {
  vx2d::GlyphAtlas atlas(renderer);
  // 100-pixel ideographs: about 90 a page, so 3000 of them pass the pages there are.
  std::set<int> pages;
  bool restarted = false;
  int lastPage = 0;
  for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) {
    const vx2d::Glyph glyph = atlas.Get(large, c);
    ASSERT_GE(glyph.page, 0);
    ASSERT_LT(static_cast<std::size_t>(glyph.page), vx2d::GlyphAtlas::kMaxPages);
    restarted = restarted || glyph.page < lastPage;
    lastPage = glyph.page;
    pages.insert(glyph.page);
  }
  EXPECT_EQ(pages.size(), vx2d::GlyphAtlas::kMaxPages);
  EXPECT_TRUE(restarted);
  EXPECT_EQ(atlas.Get(large, 0x4E00 + 2999).page, lastPage);  // the newest are still there
}

}  // namespace
