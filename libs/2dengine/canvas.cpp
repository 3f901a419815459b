/*
 * Turns image files into textures, keeps them by name, and opens and closes the frames they are
 * drawn in. Image asks the source for the file's version on every call and decodes only when the
 * cached one differs. Decoding yields an ARGB surface with transparency in its alpha channel,
 * which TextureFromSurface uploads and then frees or keeps. BeginFrame empties the draw list and
 * now and then sweeps out unused layouts and images, so a holder's reference is what keeps an
 * image cached.
 */
#include "libs/2dengine/canvas.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "platform/bmp_pixels.h"

namespace vx2d {
namespace {

// Laid-out texts not drawn for this many frames are freed; a lobby redraws its texts every frame.
constexpr std::uint64_t kTextFrames = 50;

std::uint64_t NextTextureSerial() {
  static std::uint64_t serial = 0;
  return ++serial;
}

// A decoded BMP as every BMP is read: opaque at any depth, magenta transparent.
SDL_Surface* ApplyBmpRule(SDL_Surface* decoded) {
  // Takes over the decoded surface: it is freed even when the conversion fails.
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(decoded);
  if (converted == nullptr) return nullptr;
  SDL_LockSurface(converted);
  for (int y = 0; y < converted->h; ++y) {
    // The pitch is in bytes and may exceed four times the width, so rows are stepped in bytes
    // before the cast to pixels.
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

// Owns the surface from here on: it is freed on every path, or by the texture's destructor once it
// is kept as the pixels.
std::shared_ptr<Texture> TextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface, bool keepPixels) {
  if (surface == nullptr) return nullptr;
  auto texture = std::make_shared<Texture>();
  texture->texture = SDL_CreateTextureFromSurface(renderer, surface);
  texture->width = surface->w;
  texture->height = surface->h;
  if (keepPixels && surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
    texture->pixels = surface;
  } else {
    SDL_FreeSurface(surface);
  }
  // Dropping the texture here also frees pixels it has already taken over.
  if (texture->texture == nullptr) return nullptr;
  SDL_SetTextureBlendMode(texture->texture, SDL_BLENDMODE_BLEND);
  return texture;
}

Texture::Texture() : serial(NextTextureSerial()) {}

void Texture::Renew() {
  serial = NextTextureSerial();
}

Texture::~Texture() {
  if (texture != nullptr) SDL_DestroyTexture(texture);
  if (pixels != nullptr) SDL_FreeSurface(pixels);
}

SDL_Surface* DecodeImage(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  // The memory is read in place, so it must last only for this call; the 1 has SDL_image close the
  // stream, even on failure.
  SDL_Surface* decoded = IMG_Load_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1);
  if (decoded == nullptr) return nullptr;
  if (platform::IsBmp({data, size})) return ApplyBmpRule(decoded);
  // A palette counts as alpha because its entries can carry transparency; such images get no
  // magenta key.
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
      // Without blending the copy takes pixels unchanged and skips the keyed ones, which stay at
      // the transparent 0 filled in above.
      SDL_SetSurfaceBlendMode(converted, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(converted, nullptr, keyed, nullptr);
    }
    SDL_FreeSurface(converted);
    return keyed;
  }
  return converted;
}

Canvas::Canvas(SDL_Renderer* renderer, ImageSource& source, bool smooth)
    : renderer_(renderer), source_(source), smooth_(smooth), atlas_(renderer) {}

// Lets go of the cache's references only; a texture held elsewhere lives until its last holder
// releases it.
Canvas::~Canvas() {
  images_.clear();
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
  // A failure is not cached, so the next call for the name tries again.
  if (!version || !source_.Read(name, bytes)) return nullptr;
  // The software renderer (which draws unfiltered) leaves textured triangles to the engine's own drawing,
  // which reads the pixels.
  auto texture = TextureFromSurface(
      renderer_, DecodeImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), !smooth_);
  if (texture == nullptr) return nullptr;
  if (smooth_) SDL_SetTextureScaleMode(texture->texture, SDL_ScaleModeLinear);
  return images_.emplace(key, CachedImage{std::move(texture), *version}).first->second.texture;
}

void Canvas::BeginFrame() {
  // Comes before the sweep below: the list holds the textures it drew, and their use counts would
  // otherwise stay above 1.
  frame_.Clear();
  recordedTarget_ = nullptr;
  recordedClip_.reset();
  frameOpen_ = true;
  ResetState(false);
  ++frameNumber_;
  // The sweep runs on every 50th frame only. A layout with lastFrame 49 survives frame 50 and goes
  // at frame 100, being 51 frames old; one with lastFrame 50 stays until frame 150.
  if (frameNumber_ % kTextFrames != 0) return;
  std::erase_if(layouts_,
                [this](const auto& entry) { return frameNumber_ - entry.second.lastFrame > kTextFrames; });
  // A count of 1 means that only this cache holds the image.
  std::erase_if(images_, [](const auto& entry) { return entry.second.texture.use_count() == 1; });
}

void Canvas::EndFrame() {
  ResetState(true);
  frameOpen_ = false;
}

}  // namespace vx2d
