#include "libs/2dengine/canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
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

std::array<float, 4> ToFRect(const CVXRect& rect) {
  return {rect.left, rect.top, rect.GetWidth(), rect.GetHeight()};
}

std::array<int, 4> ToRect(const CVXRect& rect) {
  return {ToPixel(rect.left), ToPixel(rect.top), ToPixel(rect.GetWidth()), ToPixel(rect.GetHeight())};
}

std::uint64_t NextTextureSerial() {
  static std::uint64_t serial = 0;
  return ++serial;
}

std::shared_ptr<Texture> MakeTexture(SDL_Renderer* renderer, SDL_Surface* surface) {
  if (surface == nullptr) return nullptr;
  auto texture = std::make_shared<Texture>();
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

Texture::Texture() : serial(NextTextureSerial()) {}

void Texture::Renew() {
  serial = NextTextureSerial();
}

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

void Canvas::Clear(std::uint32_t argb) {
  DrawCommand command;
  command.kind = DrawCommand::Kind::kClear;
  command.argb = argb;
  frame_.Add(command);
}

void Canvas::FillRect(float x, float y, float w, float h, std::uint32_t argb) {
  if (w <= 0 || h <= 0) return;
  DrawCommand command;
  command.kind = DrawCommand::Kind::kFill;
  command.argb = argb;
  command.target = {x, y, w, h};
  frame_.Add(command);
}

void Canvas::Draw(const Texture& texture, const CVXRect& source, const CVXRect& target, std::uint32_t argb) {
  DrawCommand command;
  command.kind = DrawCommand::Kind::kCopy;
  command.argb = argb;
  command.source = ToRect(source);
  command.target = ToFRect(target);
  frame_.AddDrawing(command, texture);
}

void Canvas::DrawTransformed(const Texture& texture, const CVXRect& source, float hotX, float hotY, float x,
                             float y, float rotation, float xScale, float yScale, std::uint32_t argb,
                             bool additive) {
  const float width = source.GetWidth();
  const float height = source.GetHeight();
  DrawCommand command;
  command.kind = DrawCommand::Kind::kCopyTurned;
  command.argb = argb;
  command.flip = SDL_FLIP_NONE;
  if (xScale < 0) {
    command.flip |= SDL_FLIP_HORIZONTAL;
    hotX = width - hotX;
    xScale = -xScale;
  }
  if (yScale < 0) {
    command.flip |= SDL_FLIP_VERTICAL;
    hotY = height - hotY;
    yScale = -yScale;
  }
  command.centre = {hotX * xScale, hotY * yScale};
  command.target = {x - command.centre[0], y - command.centre[1], width * xScale, height * yScale};
  command.source = ToRect(source);
  constexpr double kDegreesPerRadian = 57.29577951308232;
  command.degrees = rotation * kDegreesPerRadian;
  command.blend = additive ? DrawCommand::Blend::kAdditive : DrawCommand::Blend::kAlpha;
  frame_.AddDrawing(command, texture);
}

void Canvas::DrawBatch(const Texture& texture, const CVXRect& source, float hotX, float hotY,
                       std::span<const vx2d::SpriteInstance> instances, bool additive) {
  if (instances.empty() || texture.width <= 0 || texture.height <= 0) return;
  const float u0 = source.left / static_cast<float>(texture.width);
  const float u1 = source.right / static_cast<float>(texture.width);
  const float v0 = source.top / static_cast<float>(texture.height);
  const float v1 = source.bottom / static_cast<float>(texture.height);
  // The corners around the hot spot, before turning and scaling: top left, top right, bottom right, bottom
  // left.
  const float left = -hotX, top = -hotY, right = source.GetWidth() - hotX, bottom = source.GetHeight() - hotY;
  const float corners[4][4] = {
      {left, top, u0, v0}, {right, top, u1, v0}, {right, bottom, u1, v1}, {left, bottom, u0, v1}};
  DrawCommand command;
  command.kind = DrawCommand::Kind::kQuads;
  command.blend = additive ? DrawCommand::Blend::kAdditive : DrawCommand::Blend::kAlpha;
  std::span<DrawList::Vertex> vertices = frame_.AddQuads(command, texture, instances.size());
  DrawList::Vertex* vertex = vertices.data();
  for (const vx2d::SpriteInstance& instance : instances) {
    const float c = std::cos(instance.rotation) * instance.scale;
    const float s = std::sin(instance.rotation) * instance.scale;
    const auto red = static_cast<std::uint8_t>((instance.argb >> 16) & 0xFF);
    const auto green = static_cast<std::uint8_t>((instance.argb >> 8) & 0xFF);
    const auto blue = static_cast<std::uint8_t>(instance.argb & 0xFF);
    const auto alpha = static_cast<std::uint8_t>(instance.argb >> 24);
    for (const auto& corner : corners) {
      // Clockwise on the screen for a positive angle, as SDL_RenderCopyEx turns.
      *vertex++ = {instance.x + corner[0] * c - corner[1] * s,
                   instance.y + corner[0] * s + corner[1] * c,
                   red,
                   green,
                   blue,
                   alpha,
                   corner[2],
                   corner[3]};
    }
  }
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
    found = texts_.emplace(std::move(key), TextEntry{std::move(texture), frameNumber_}).first;
  }
  found->second.lastFrame = frameNumber_;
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
  DrawCommand command;
  command.kind = DrawCommand::Kind::kClip;
  command.source = ToRect(rect);
  frame_.Add(command);
}

void Canvas::ClearClip() {
  DrawCommand command;
  command.kind = DrawCommand::Kind::kNoClip;
  frame_.Add(command);
}

void Canvas::NextFrame() {
  frame_.Clear();
  ++frameNumber_;
  if (frameNumber_ % kTextFrames != 0) return;
  std::erase_if(texts_,
                [this](const auto& entry) { return frameNumber_ - entry.second.lastFrame > kTextFrames; });
  std::erase_if(images_, [](const auto& entry) { return entry.second.texture.use_count() == 1; });
}

}  // namespace vx2d
