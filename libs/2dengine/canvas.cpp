#include "libs/2dengine/canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/bmp_pixels.h"

namespace vx2d {
namespace {

constexpr int kMinTextSize = 6;
constexpr int kMaxTextSize = 128;
// Rendered texts not drawn for this many frames are freed; a lobby redraws its texts every frame.
constexpr std::uint64_t kTextFrames = 50;

constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

SDL_FRect ToFRect(const CVXRect& rect) {
  return {rect.left, rect.top, rect.GetWidth(), rect.GetHeight()};
}

SDL_Rect ToRect(const CVXRect& rect) {
  return {ToPixel(rect.left), ToPixel(rect.top), ToPixel(rect.GetWidth()), ToPixel(rect.GetHeight())};
}

void Tint(SDL_Texture* texture, std::uint32_t argb) {
  SDL_SetTextureColorMod(texture, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
  SDL_SetTextureAlphaMod(texture, argb >> 24);
}

std::unique_ptr<Texture> MakeTexture(SDL_Renderer* renderer, SDL_Surface* surface) {
  if (surface == nullptr) return nullptr;
  auto texture = std::make_unique<Texture>();
  texture->texture = SDL_CreateTextureFromSurface(renderer, surface);
  texture->width = surface->w;
  texture->height = surface->h;
  SDL_FreeSurface(surface);
  if (texture->texture == nullptr) return nullptr;
  SDL_SetTextureBlendMode(texture->texture, SDL_BLENDMODE_BLEND);
  return texture;
}

// A decoded BMP as every BMP is read: opaque at any depth, magenta transparent.
SDL_Surface* ApplyBmpRule(SDL_Surface* decoded) {
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(decoded);
  if (converted == nullptr) return nullptr;
  SDL_LockSurface(converted);
  for (int y = 0; y < converted->h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(converted->pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * converted->pitch);
    for (int x = 0; x < converted->w; ++x) {
      const std::uint32_t pixel = row[x];
      row[x] =
          platform::BmpPixel(static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                             static_cast<std::uint8_t>(pixel), platform::BmpKey::kTransparent);
    }
  }
  SDL_UnlockSurface(converted);
  return converted;
}

}  // namespace

Texture::~Texture() {
  if (texture != nullptr) SDL_DestroyTexture(texture);
}

SDL_Surface* DecodeImage(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  SDL_Surface* decoded = IMG_Load_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1);
  if (decoded == nullptr) return nullptr;
  if (platform::IsBmp({data, size})) return ApplyBmpRule(decoded);
  const bool hasAlpha =
      SDL_ISPIXELFORMAT_ALPHA(decoded->format->format) || decoded->format->palette != nullptr;
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(decoded);
  if (converted == nullptr) return nullptr;
  if (!hasAlpha) {
    SDL_SetColorKey(converted, SDL_TRUE, SDL_MapRGB(converted->format, 255, 0, 255));
    // Bake the key into the alpha channel so that the texture blends like any other.
    SDL_Surface* keyed =
        SDL_CreateRGBSurfaceWithFormat(0, converted->w, converted->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (keyed != nullptr) {
      SDL_FillRect(keyed, nullptr, 0);
      SDL_SetSurfaceBlendMode(converted, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(converted, nullptr, keyed, nullptr);
    }
    SDL_FreeSurface(converted);
    return keyed;
  }
  return converted;
}

std::string FindFontFile() {
  for (const char* file : kFontFiles) {
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) return file;
  }
  return {};
}

Canvas::Canvas(SDL_Renderer* renderer, ImageSource& source, bool smooth)
    : renderer_(renderer), source_(source), smooth_(smooth) {}

Canvas::~Canvas() {
  texts_.clear();
  images_.clear();
  for (auto& [size, font] : fonts_) TTF_CloseFont(font);
}

SharedTexture Canvas::Image(std::string_view name) {
  const std::string key(name);
  const std::optional<ImageVersion> version = source_.Version(name);
  auto found = images_.find(key);
  if (found != images_.end()) {
    if (version == found->second.version) return found->second.texture;
    images_.erase(found);  // replaced or gone: whoever holds the old picture keeps it
  }
  std::string bytes;
  if (!version || !source_.Read(name, bytes)) return nullptr;
  auto texture =
      MakeTexture(renderer_, DecodeImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (texture == nullptr) return nullptr;
  if (smooth_) SDL_SetTextureScaleMode(texture->texture, SDL_ScaleModeLinear);
  return images_.emplace(key, CachedImage{std::move(texture), *version}).first->second.texture;
}

void Canvas::FillRect(float x, float y, float w, float h, std::uint32_t argb) {
  if (w <= 0 || h <= 0) return;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
  const SDL_FRect rect{x, y, w, h};
  SDL_RenderFillRectF(renderer_, &rect);
}

void Canvas::Draw(const Texture& texture, const CVXRect& source, const CVXRect& target, std::uint32_t argb) {
  Tint(texture.texture, argb);
  const SDL_Rect from = ToRect(source);
  const SDL_FRect to = ToFRect(target);
  SDL_RenderCopyF(renderer_, texture.texture, &from, &to);
}

void Canvas::DrawTransformed(const Texture& texture, const CVXRect& source, float hotX, float hotY, float x,
                             float y, float rotation, float xScale, float yScale, std::uint32_t argb,
                             bool additive) {
  const float width = source.GetWidth();
  const float height = source.GetHeight();
  int flip = SDL_FLIP_NONE;
  if (xScale < 0) {
    flip |= SDL_FLIP_HORIZONTAL;
    hotX = width - hotX;
    xScale = -xScale;
  }
  if (yScale < 0) {
    flip |= SDL_FLIP_VERTICAL;
    hotY = height - hotY;
    yScale = -yScale;
  }
  const SDL_FPoint centre{hotX * xScale, hotY * yScale};
  const SDL_FRect to{x - centre.x, y - centre.y, width * xScale, height * yScale};
  const SDL_Rect from = ToRect(source);
  Tint(texture.texture, argb);
  constexpr double kDegreesPerRadian = 57.29577951308232;
  if (additive) SDL_SetTextureBlendMode(texture.texture, SDL_BLENDMODE_ADD);
  SDL_RenderCopyExF(renderer_, texture.texture, &from, &to, rotation * kDegreesPerRadian, &centre,
                    static_cast<SDL_RendererFlip>(flip));
  if (additive) SDL_SetTextureBlendMode(texture.texture, SDL_BLENDMODE_BLEND);
}

void Canvas::DrawBatch(const Texture& texture, const CVXRect& source, float hotX, float hotY,
                       std::span<const vx2d::SpriteInstance> instances, bool additive) {
  if (instances.empty() || texture.width <= 0 || texture.height <= 0) return;
  batchVertices_.resize(instances.size() * 4);
  batchIndices_.resize(instances.size() * 6);
  const float u0 = source.left / static_cast<float>(texture.width);
  const float u1 = source.right / static_cast<float>(texture.width);
  const float v0 = source.top / static_cast<float>(texture.height);
  const float v1 = source.bottom / static_cast<float>(texture.height);
  // The corners around the hot spot, before turning and scaling: top left, top right, bottom right, bottom
  // left.
  const float left = -hotX, top = -hotY, right = source.GetWidth() - hotX, bottom = source.GetHeight() - hotY;
  const float corners[4][4] = {
      {left, top, u0, v0}, {right, top, u1, v0}, {right, bottom, u1, v1}, {left, bottom, u0, v1}};
  SDL_Vertex* vertex = batchVertices_.data();
  int* index = batchIndices_.data();
  int first = 0;
  for (const vx2d::SpriteInstance& instance : instances) {
    const float c = std::cos(instance.rotation) * instance.scale;
    const float s = std::sin(instance.rotation) * instance.scale;
    const SDL_Color colour{static_cast<Uint8>((instance.argb >> 16) & 0xFF),
                           static_cast<Uint8>((instance.argb >> 8) & 0xFF),
                           static_cast<Uint8>(instance.argb & 0xFF), static_cast<Uint8>(instance.argb >> 24)};
    for (const auto& corner : corners) {
      // Clockwise on the screen for a positive angle, as SDL_RenderCopyEx turns.
      *vertex++ = {{instance.x + corner[0] * c - corner[1] * s, instance.y + corner[0] * s + corner[1] * c},
                   colour,
                   {corner[2], corner[3]}};
    }
    for (const int offset : {0, 1, 2, 0, 2, 3}) *index++ = first + offset;
    first += 4;
  }
  Tint(texture.texture, 0xFFFFFFFF);  // the vertices carry the colours
  if (additive) SDL_SetTextureBlendMode(texture.texture, SDL_BLENDMODE_ADD);
  SDL_RenderGeometry(renderer_, texture.texture, batchVertices_.data(),
                     static_cast<int>(batchVertices_.size()), batchIndices_.data(),
                     static_cast<int>(batchIndices_.size()));
  if (additive) SDL_SetTextureBlendMode(texture.texture, SDL_BLENDMODE_BLEND);
}

TTF_Font* Canvas::Font(int size) {
  size = std::clamp(size, kMinTextSize, kMaxTextSize);
  auto found = fonts_.find(size);
  if (found != fonts_.end()) return found->second;
  if (!fontSearched_) {
    fontFile_ = FindFontFile();
    fontSearched_ = true;
  }
  if (fontFile_.empty()) return nullptr;
  TTF_Font* font = TTF_OpenFont(fontFile_.c_str(), size);
  if (font == nullptr) return nullptr;
  fonts_.emplace(size, font);
  return font;
}

const Texture* Canvas::TextTexture(std::string_view utf8, int size) {
  if (utf8.empty()) return nullptr;
  size = std::clamp(size, kMinTextSize, kMaxTextSize);
  std::string key = std::to_string(size);
  key += '\0';
  key += utf8;
  auto found = texts_.find(key);
  if (found == texts_.end()) {
    TTF_Font* font = Font(size);
    if (font == nullptr) return nullptr;
    const std::string text(utf8);
    auto texture =
        MakeTexture(renderer_, TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255}));
    if (texture == nullptr) return nullptr;
    found = texts_.emplace(std::move(key), TextEntry{std::move(texture), frame_}).first;
  }
  found->second.lastFrame = frame_;
  return found->second.texture.get();
}

void Canvas::DrawText(std::string_view utf8, float x, float y, int size, std::uint32_t argb) {
  const Texture* texture = TextTexture(utf8, size);
  if (texture == nullptr) return;
  const auto w = static_cast<float>(texture->width);
  const auto h = static_cast<float>(texture->height);
  Draw(*texture, CVXRect(0, 0, w, h), CVXRect(x, y, x + w, y + h), argb);
}

void Canvas::MeasureText(std::string_view utf8, int size, int* width, int* height) {
  *width = 0;
  *height = 0;
  TTF_Font* font = Font(size);
  if (font == nullptr) return;
  if (utf8.empty()) {
    *height = TTF_FontHeight(font);
    return;
  }
  // The rendered text is kept for drawing anyway, and its size is the text's size.
  if (const Texture* texture = TextTexture(utf8, size)) {
    *width = texture->width;
    *height = texture->height;
    return;
  }
  const std::string text(utf8);
  TTF_SizeUTF8(font, text.c_str(), width, height);
}

void Canvas::SetClip(const CVXRect& rect) {
  const SDL_Rect clip = ToRect(rect);
  SDL_RenderSetClipRect(renderer_, &clip);
}

void Canvas::ClearClip() {
  SDL_RenderSetClipRect(renderer_, nullptr);
}

void Canvas::NextFrame() {
  ++frame_;
  if (frame_ % kTextFrames != 0) return;
  std::erase_if(texts_, [this](const auto& entry) { return frame_ - entry.second.lastFrame > kTextFrames; });
  std::erase_if(images_, [](const auto& entry) { return entry.second.texture.use_count() == 1; });
}

}  // namespace vx2d
