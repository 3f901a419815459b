// The engine's own textured triangles: upright ones against SDL's software renderer drawing the same (the
// same texels, tints and blending arithmetic, pixel for pixel), turned ones against the rule that a pixel is
// drawn when its centre lies inside, with shared edges drawn once.
#include "libs/2dengine/soft_raster.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using vx2d::DrawCommand;
using vx2d::DrawList;

// Width and height of both target surfaces, in pixels.
constexpr int kSide = 64;

// Owns two targets of one format, for the engine's drawing and for SDL's, and the 8 by 8 texture
// they share. The destructor frees all three, so a copy of this struct would free them twice.
struct Surfaces {
  SDL_Surface* ours = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* sdls = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* texture = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  ~Surfaces() {
    SDL_FreeSurface(ours);
    SDL_FreeSurface(sdls);
    SDL_FreeSurface(texture);
  }
  std::uint32_t Ours(int x, int y) const { return At(ours, x, y); }
  std::uint32_t Sdls(int x, int y) const { return At(sdls, x, y); }
  // The pitch counts bytes, so the row is found in bytes before the pointer is read as pixels. The
  // top byte is masked off because this target format has no alpha and that byte means nothing in
  // a comparison.
  static std::uint32_t At(SDL_Surface* surface, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                  y * surface->pitch)[x] &
           0xFFFFFF;
  }
};

// A quad of the texture, turned by `degrees` around its centre, as two triangles.
void AddQuad(std::vector<DrawList::Vertex>& vertices, std::vector<int>& indices, float cx, float cy,
             float half, float degrees, SDL_Color colour) {
  // `half` is half the side: a centre of 20 and a half of 12 cover 8 to 32 when upright. As y runs
  // down, positive degrees turn the quad clockwise on the surface.
  const float turn = degrees * 3.14159265f / 180, c = std::cos(turn), s = std::sin(turn);
  // Indices count from the vertices already present, so several quads can be gathered in one list.
  const int first = static_cast<int>(vertices.size());
  // Each row is a corner's x and y in units of `half`, then its u and v.
  const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
  for (const auto& corner : corners) {
    const float x = corner[0] * half, y = corner[1] * half;
    vertices.push_back({cx + x * c - y * s, cy + x * s + y * c, colour.r, colour.g, colour.b, colour.a,
                        corner[2], corner[3]});
  }
  // Both triangles contain corners 0 and 2, so the diagonal between these is their shared edge.
  for (const int corner : {0, 1, 2, 0, 2, 3}) indices.push_back(first + corner);
}

// Draws the same triangles with the engine into `ours` and with SDL into `sdls`, over the same
// background. The background 40, 80, 120 is 0x285078, the value the caller takes as not drawn. A
// failed ASSERT here returns from this helper only, and the calling test goes on.
void DrawBoth(Surfaces& surfaces, const std::vector<DrawList::Vertex>& vertices,
              const std::vector<int>& indices, DrawCommand::Blend blend) {
  for (SDL_Surface* surface : {surfaces.ours, surfaces.sdls})
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 40, 80, 120));
  // DrawTexturedTriangles does not check its formats or indices itself, so the question comes
  // first.
  ASSERT_TRUE(vx2d::CanDrawTexturedTriangles(*surfaces.ours, *surfaces.texture, vertices, indices, blend));
  vx2d::DrawTexturedTriangles(*surfaces.ours, SDL_Rect{0, 0, kSide, kSide}, *surfaces.texture, vertices,
                              indices, blend);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surfaces.sdls);
  ASSERT_NE(renderer, nullptr);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surfaces.texture);
  SDL_SetTextureBlendMode(texture,
                          blend == DrawCommand::Blend::kAdditive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  // SDL reads positions, colours and texture coordinates from the one vertex array, each from its
  // own first field and a whole vertex apart. The cast needs red, green, blue and alpha to be four
  // adjacent bytes in that order, and the list must not be empty.
  constexpr int kStride = sizeof(DrawList::Vertex);
  SDL_RenderGeometryRaw(renderer, texture, &vertices[0].x, kStride,
                        reinterpret_cast<const SDL_Color*>(&vertices[0].red), kStride, &vertices[0].u,
                        kStride, static_cast<int>(vertices.size()), indices.data(),
                        static_cast<int>(indices.size()), sizeof(int));
  // SDL may queue render commands, so presenting makes sure they have reached the surface before
  // its pixels are compared.
  SDL_RenderPresent(renderer);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
}

TEST(SoftRasterTest, UprightQuadsDrawWhatSdlDraws) {
  Surfaces surfaces;
  // A texture of four translucent quarters.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The lower right quarter has alpha 0, which covers the texels the engine skips; the others
      // are opaque, about half and three quarters opaque.
      const std::uint32_t pixel =
          x < 4 ? (y < 4 ? 0xFFFF8000 : 0x80FFFFFF) : (y < 4 ? 0xC000FF40 : 0x00FFFFFF);
      // Indexing by y * 8 works because a row of eight 4-byte pixels fills its 32-byte pitch
      // without padding.
      static_cast<std::uint32_t*>(surfaces.texture->pixels)[y * 8 + x] = pixel;
    }
  }
  struct Case {
    const char* name;
    SDL_Color tint;
    DrawCommand::Blend blend;
  };
  const Case cases[] = {
      {"blended", {255, 255, 255, 255}, DrawCommand::Blend::kAlpha},
      {"tinted and faded", {200, 100, 50, 160}, DrawCommand::Blend::kAlpha},
      {"added", {255, 128, 64, 200}, DrawCommand::Blend::kAdditive},
      {"tinted and added", {90, 200, 255, 128}, DrawCommand::Blend::kAdditive},
  };
  for (const Case& each : cases) {
    std::vector<DrawList::Vertex> vertices;
    std::vector<int> indices;
    // Spans 8 to 32 both ways, so each texel covers 3 by 3 pixels; the next quad spans 24 to 56
    // with 4 by 4. In the 8 by 8 overlap the second quad blends over the result of the first, so
    // the order of drawing counts too.
    AddQuad(vertices, indices, 20, 20, 12, 0, each.tint);
    AddQuad(vertices, indices, 40, 40, 16, 0, each.tint);  // overlapping the first
    DrawBoth(surfaces, vertices, indices, each.blend);
    int differing = 0, drawn = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        differing += surfaces.Ours(x, y) != surfaces.Sdls(x, y);
        // Counted on SDL's picture, so that two untouched surfaces cannot pass as equal. The quads
        // cover 576 + 1024 - 64 = 1536 pixels, of which the transparent quarters leave 1200 that
        // can change.
        drawn += surfaces.Sdls(x, y) != 0x285078;
      }
    }
    EXPECT_GT(drawn, 1000) << each.name;
    EXPECT_EQ(differing, 0) << each.name;
  }
}

TEST(SoftRasterTest, TurnedQuadsDrawThePixelsWhoseCentresTheyCover) {
  Surfaces surfaces;
  // An opaque white texture with a white tint makes a drawn pixel exactly 0xFFFFFF over the black
  // target, so coverage can be read from the colour alone.
  SDL_FillRect(surfaces.texture, nullptr, 0xFFFFFFFF);
  for (const float degrees : {13.0f, 30.0f, 45.0f, 75.0f, 160.0f}) {
    std::vector<DrawList::Vertex> vertices;
    std::vector<int> indices;
    // The corners lie about 25.5 from the centre, so at every angle the square stays within the 64
    // pixels and none of it is clipped.
    constexpr float kX = 31.6f, kY = 32.2f, kHalf = 18;
    AddQuad(vertices, indices, kX, kY, kHalf, degrees, {255, 255, 255, 255});
    SDL_FillRect(surfaces.ours, nullptr, 0);
    vx2d::DrawTexturedTriangles(*surfaces.ours, SDL_Rect{0, 0, kSide, kSide}, *surfaces.texture, vertices,
                                indices, DrawCommand::Blend::kAlpha);
    const float turn = degrees * 3.14159265f / 180;
    int wrong = 0, covered = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // The centre in the square's own axes.
        const float dx = static_cast<float>(x) + 0.5f - kX, dy = static_cast<float>(y) + 0.5f - kY;
        // Turns the pixel's offset back by the angle that AddQuad turned the corners by, which
        // makes the square upright again.
        const float along = dx * std::cos(turn) + dy * std::sin(turn);
        const float across = -dx * std::sin(turn) + dy * std::cos(turn);
        // How far the centre lies outside the square, negative inside: along 17 and across -5 give
        // 17 - 18 = -1, a covered pixel.
        const float margin = std::max(std::abs(along), std::abs(across)) - kHalf;
        if (std::abs(margin) < 0.01f) continue;  // on an edge: either may be right
        // The square's area is 36 * 36 = 1296, so a count over 1000 shows that the comparison saw
        // a real square.
        covered += margin < 0;
        // Counts both kinds of mistake, a covered pixel left black and an uncovered one drawn.
        wrong += (margin < 0) != (surfaces.Ours(x, y) == 0xFFFFFF);
      }
    }
    EXPECT_GT(covered, 1000) << degrees << " degrees";
    EXPECT_EQ(wrong, 0) << degrees << " degrees";
  }
}

TEST(SoftRasterTest, TheTwoTrianglesOfAQuadShareTheirEdgeWithoutDrawingItTwice) {
  Surfaces surfaces;
  SDL_FillRect(surfaces.texture, nullptr, 0xFFFFFFFF);
  for (const float degrees : {0.0f, 13.0f, 45.0f, 90.0f, 200.0f}) {
    std::vector<DrawList::Vertex> vertices;
    std::vector<int> indices;
    // With alpha 100 one pass over black gives a grey of 100, and a second would give 100 + 155 *
    // 100 / 255 = 160. An opaque tint would hide the second pass.
    AddQuad(vertices, indices, 32.3f, 31.7f, 20, degrees, {255, 255, 255, 100});
    SDL_FillRect(surfaces.ours, nullptr, 0);
    vx2d::DrawTexturedTriangles(*surfaces.ours, SDL_Rect{0, 0, kSide, kSide}, *surfaces.texture, vertices,
                                indices, DrawCommand::Blend::kAlpha);
    // Translucent white over black: every pixel drawn once has one grey, twice a lighter one.
    std::vector<int> greys;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const std::uint32_t pixel = surfaces.Ours(x, y);
        // Black is left out as not drawn, and each other colour is kept once.
        if (pixel != 0 && std::find(greys.begin(), greys.end(), static_cast<int>(pixel)) == greys.end())
          greys.push_back(static_cast<int>(pixel));
      }
    }
    // Exactly one grey also rules out a quad that drew nothing, which would leave the list empty.
    EXPECT_EQ(greys.size(), 1u) << degrees << " degrees";
  }
}

TEST(SoftRasterTest, CornersOutsideAnyScreenDrawNothingOrOnlyWhatIsOnIt) {
  Surfaces surfaces;
  SDL_FillRect(surfaces.texture, nullptr, 0xFFFFFFFF);
  // A corner that is not finite makes the whole triangle be dropped, even though the other two lie
  // on the surface.
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    const char* name;
    float x, y;  // the first corner; the others at (10, 50) and (50, 50)
    bool drawsSome;
  };
  const Case cases[] = {
      {"NaN", nan, 10, false}, {"infinite", inf, 10, false}, {"far away", -1e5f, -1e5f, true}};
  for (const Case& each : cases) {
    // Only the first corner changes between cases. From far away its two long sides still cross
    // the surface as a slanting band down to y = 50, and the clip limits the drawing to that part.
    const std::vector<DrawList::Vertex> vertices = {{each.x, each.y, 255, 255, 255, 255, 0, 0},
                                                    {10, 50, 255, 255, 255, 255, 1, 0},
                                                    {50, 50, 255, 255, 255, 255, 1, 1}};
    const std::vector<int> indices = {0, 1, 2};
    SDL_FillRect(surfaces.ours, nullptr, 0);
    vx2d::DrawTexturedTriangles(*surfaces.ours, SDL_Rect{0, 0, kSide, kSide}, *surfaces.texture, vertices,
                                indices, DrawCommand::Blend::kAlpha);
    int drawn = 0;
    for (int y = 0; y < kSide; ++y) {
      // Any colour but black counts as drawn, since the exact shape does not matter here.
      for (int x = 0; x < kSide; ++x) drawn += surfaces.Ours(x, y) != 0;
    }
    EXPECT_EQ(drawn > 0, each.drawsSome) << each.name;
  }
}

}  // namespace
