#include "libs/2dengine/soft_raster.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vx2d {
namespace {

struct Corner {
  float x, y;  // on the target
  float u, v;  // in texels
};

// An edge as a plane E(x, y) = a x + b y + c, positive inside. Made from its endpoints in one fixed order and
// negated for the other, so that the two triangles of a shared edge get exactly opposite values at every
// pixel, and a pixel centre on it falls in one of them only: the one whose top or left edge it is.
struct Edge {
  float a, b, c;
  bool topOrLeft;
  float At(float x, float y) const { return a * x + b * y + c; }
};

Edge EdgeOf(const Corner& from, const Corner& to) {
  const bool ordered = from.x < to.x || (from.x == to.x && from.y < to.y);
  const Corner& p = ordered ? from : to;
  const Corner& q = ordered ? to : from;
  // (q - p) x (point - p), the cross product, as a plane
  Edge edge{-(q.y - p.y), q.x - p.x, (q.y - p.y) * p.x - (q.x - p.x) * p.y, false};
  if (!ordered) edge = {-edge.a, -edge.b, -edge.c, false};
  // With the corners turned so that the area is positive (y down): the top edge runs rightwards, left edges
  // upwards.
  edge.topOrLeft = (from.y == to.y && to.x > from.x) || to.y < from.y;
  return edge;
}

bool Inside(float value, bool topOrLeft) {
  return value > 0 || (value == 0 && topOrLeft);
}

// A texture coordinate as a texel index within 0..last (NaN at 0): truncation is the floor above 0.
int TexelIndex(float value, int last) {
  if (!(value > 0)) return 0;
  return value >= static_cast<float>(last) ? last : static_cast<int>(value);
}

bool SameColour(const DrawList::Vertex& a, const DrawList::Vertex& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// One texel tinted and put on a target pixel, as SDL's blitter does it.
template <DrawCommand::Blend kBlend>
std::uint32_t Put(std::uint32_t texel, std::uint32_t target, const DrawList::Vertex& tint, bool targetAlpha) {
  std::uint32_t srcA = (texel >> 24) * tint.alpha / 255;
  std::uint32_t srcR = ((texel >> 16) & 0xFF) * tint.red / 255;
  std::uint32_t srcG = ((texel >> 8) & 0xFF) * tint.green / 255;
  std::uint32_t srcB = (texel & 0xFF) * tint.blue / 255;
  if (srcA < 255) {
    srcR = srcR * srcA / 255;
    srcG = srcG * srcA / 255;
    srcB = srcB * srcA / 255;
  }
  std::uint32_t dstA = targetAlpha ? target >> 24 : 255;
  std::uint32_t dstR = (target >> 16) & 0xFF, dstG = (target >> 8) & 0xFF, dstB = target & 0xFF;
  if constexpr (kBlend == DrawCommand::Blend::kAdditive) {
    dstR = std::min(255u, srcR + dstR);
    dstG = std::min(255u, srcG + dstG);
    dstB = std::min(255u, srcB + dstB);
  } else {
    dstR = srcR + (255 - srcA) * dstR / 255;
    dstG = srcG + (255 - srcA) * dstG / 255;
    dstB = srcB + (255 - srcA) * dstB / 255;
    dstA = srcA + (255 - srcA) * dstA / 255;
  }
  const std::uint32_t top = targetAlpha ? dstA << 24 : target & 0xFF000000u;
  return top | dstR << 16 | dstG << 8 | dstB;
}

template <DrawCommand::Blend kBlend>
void DrawTriangle(SDL_Surface& target, const SDL_Rect& clip, const SDL_Surface& texture, Corner c0, Corner c1,
                  Corner c2, const DrawList::Vertex& tint, bool targetAlpha) {
  for (const Corner* corner : {&c0, &c1, &c2}) {
    if (!std::isfinite(corner->x) || !std::isfinite(corner->y)) return;
  }
  Edge e0 = EdgeOf(c1, c2);
  float area = e0.At(c0.x, c0.y);
  if (!(std::abs(area) > 0)) return;  // no pixels (NaN too)
  if (area < 0) {
    std::swap(c1, c2);
    e0 = EdgeOf(c1, c2);
    area = e0.At(c0.x, c0.y);
  }
  const Edge e1 = EdgeOf(c2, c0), e2 = EdgeOf(c0, c1);
  const Edge edges[] = {e0, e1, e2};
  // The texture's coordinates as planes over the target, from the corners' weights e / area.
  const float inverse = 1.0f / area;
  const float ua = (e0.a * c0.u + e1.a * c1.u + e2.a * c2.u) * inverse;
  const float ub = (e0.b * c0.u + e1.b * c1.u + e2.b * c2.u) * inverse;
  const float uc = (e0.c * c0.u + e1.c * c1.u + e2.c * c2.u) * inverse;
  const float va = (e0.a * c0.v + e1.a * c1.v + e2.a * c2.v) * inverse;
  const float vb = (e0.b * c0.v + e1.b * c1.v + e2.b * c2.v) * inverse;
  const float vc = (e0.c * c0.v + e1.c * c1.v + e2.c * c2.v) * inverse;
  const float left = std::min({c0.x, c1.x, c2.x}), right = std::max({c0.x, c1.x, c2.x});
  const float top = std::min({c0.y, c1.y, c2.y}), bottom = std::max({c0.y, c1.y, c2.y});
  const auto clampTo = [](float value, int low, int high) {
    return static_cast<int>(std::clamp(value, static_cast<float>(low), static_cast<float>(high)));
  };
  const int x0 = clampTo(std::floor(left), clip.x, clip.x + clip.w);
  const int x1 = clampTo(std::ceil(right), clip.x, clip.x + clip.w);
  const int y0 = clampTo(std::floor(top), clip.y, clip.y + clip.h);
  const int y1 = clampTo(std::ceil(bottom), clip.y, clip.y + clip.h);
  const auto* texels = static_cast<const std::uint8_t*>(texture.pixels);
  auto* pixels = static_cast<std::uint8_t*>(target.pixels);
  for (int y = y0; y < y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    // The row's span: where each edge's plane is not negative, a pixel wider on both sides for rounding.
    float from = static_cast<float>(x0), to = static_cast<float>(x1);
    for (const Edge& edge : edges) {
      const float crossing = -(edge.b * py + edge.c) / edge.a - 0.5f;  // where the plane is 0
      if (edge.a > 0) from = std::max(from, std::floor(crossing) - 1);
      if (edge.a < 0) to = std::min(to, std::ceil(crossing) + 2);
      if (edge.a == 0 && edge.b * py + edge.c < 0) to = from;
    }
    if (!(from < to)) continue;
    auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * target.pitch);
    // Each plane's part that is the same along the row (the same sums for both triangles of an edge).
    const float r0 = e0.b * py + e0.c, r1 = e1.b * py + e1.c, r2 = e2.b * py + e2.c;
    const float ur = ub * py + uc, vr = vb * py + vc;
    const int maxU = texture.w - 1, maxV = texture.h - 1;
    // Each plane is monotonic along the row, so the pixels inside are one run: its ends found by testing
    // inwards from the span, everything between them drawn without a test.
    const auto inside = [&](int x) {
      const float px = static_cast<float>(x) + 0.5f;
      return Inside(e0.a * px + r0, e0.topOrLeft) && Inside(e1.a * px + r1, e1.topOrLeft) &&
             Inside(e2.a * px + r2, e2.topOrLeft);
    };
    int first = static_cast<int>(from), end = static_cast<int>(to);
    while (first < end && !inside(first)) ++first;
    while (end > first && !inside(end - 1)) --end;
    for (int x = first; x < end; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const int tx = TexelIndex(ua * px + ur, maxU);
      const int ty = TexelIndex(va * px + vr, maxV);
      const std::uint32_t texel = reinterpret_cast<const std::uint32_t*>(
          texels + static_cast<std::ptrdiff_t>(ty) * texture.pitch)[tx];
      if ((texel >> 24) == 0) continue;  // adds nothing in either blend
      row[x] = Put<kBlend>(texel, row[x], tint, targetAlpha);
    }
  }
}

}  // namespace

bool CanDrawTexturedTriangles(const SDL_Surface& target, const SDL_Surface& texture,
                              std::span<const DrawList::Vertex> vertices, std::span<const int> indices,
                              DrawCommand::Blend blend) {
  const Uint32 format = target.format->format;
  if ((format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) ||
      texture.format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(&target) || SDL_MUSTLOCK(&texture))
    return false;
  if (blend != DrawCommand::Blend::kAlpha && blend != DrawCommand::Blend::kAdditive) return false;
  if (indices.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < indices.size(); i += 3) {
    for (std::size_t k = i; k < i + 3; ++k) {
      if (indices[k] < 0 || static_cast<std::size_t>(indices[k]) >= vertices.size()) return false;
    }
    const DrawList::Vertex& first = vertices[static_cast<std::size_t>(indices[i])];
    if (!SameColour(first, vertices[static_cast<std::size_t>(indices[i + 1])]) ||
        !SameColour(first, vertices[static_cast<std::size_t>(indices[i + 2])]))
      return false;
  }
  return true;
}

void DrawTexturedTriangles(SDL_Surface& target, const SDL_Rect& clip, const SDL_Surface& texture,
                           std::span<const DrawList::Vertex> vertices, std::span<const int> indices,
                           DrawCommand::Blend blend) {
  SDL_Rect area{0, 0, target.w, target.h};
  if (!SDL_IntersectRect(&area, &clip, &area)) return;
  const bool targetAlpha = target.format->format == SDL_PIXELFORMAT_ARGB8888;
  const auto w = static_cast<float>(texture.w), h = static_cast<float>(texture.h);
  const auto corner = [&](int index) {
    const DrawList::Vertex& vertex = vertices[static_cast<std::size_t>(index)];
    return Corner{vertex.x, vertex.y, vertex.u * w, vertex.v * h};
  };
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    const DrawList::Vertex& tint = vertices[static_cast<std::size_t>(indices[i])];
    const Corner c0 = corner(indices[i]), c1 = corner(indices[i + 1]), c2 = corner(indices[i + 2]);
    if (blend == DrawCommand::Blend::kAdditive) {
      DrawTriangle<DrawCommand::Blend::kAdditive>(target, area, texture, c0, c1, c2, tint, targetAlpha);
    } else {
      DrawTriangle<DrawCommand::Blend::kAlpha>(target, area, texture, c0, c1, c2, tint, targetAlpha);
    }
  }
}

}  // namespace vx2d
