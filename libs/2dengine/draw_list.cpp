#include "libs/2dengine/draw_list.h"

#include <SDL.h>

#include "libs/2dengine/canvas.h"

namespace vx2d {
namespace {

void Tint(SDL_Texture* texture, std::uint32_t argb) {
  SDL_SetTextureColorMod(texture, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
  SDL_SetTextureAlphaMod(texture, argb >> 24);
}

SDL_Rect ToRect(const std::array<int, 4>& rect) {
  return {rect[0], rect[1], rect[2], rect[3]};
}

SDL_FRect ToFRect(const std::array<float, 4>& rect) {
  return {rect[0], rect[1], rect[2], rect[3]};
}

}  // namespace

void DrawList::Clear() {
  commands_.clear();
  held_.clear();
}

void DrawList::Add(const DrawCommand& command) {
  commands_.push_back(command);
}

void DrawList::AddDrawing(DrawCommand command, const Texture& texture) {
  command.texture = &texture;
  command.textureSerial = texture.serial;
  // Runs of one texture (a sprite drawn many times, a font's texts) hold it once.
  if (held_.empty() || held_.back().get() != &texture) held_.push_back(texture.shared_from_this());
  commands_.push_back(command);
}

void DrawList::Render(SDL_Renderer* renderer) const {
  SDL_RenderSetClipRect(renderer, nullptr);
  // A target's pixels are undefined until drawn (a presented back buffer, a new texture): a frame that does
  // not clear itself starts from black.
  if (commands_.empty() || commands_.front().kind != DrawCommand::Kind::kClear) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  for (const DrawCommand& command : commands_) {
    const std::uint32_t argb = command.argb;
    switch (command.kind) {
      case DrawCommand::Kind::kClear:
        SDL_SetRenderDrawColor(renderer, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, 255);
        SDL_RenderClear(renderer);
        break;
      case DrawCommand::Kind::kFill: {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
        const SDL_FRect target = ToFRect(command.target);
        SDL_RenderFillRectF(renderer, &target);
        break;
      }
      case DrawCommand::Kind::kCopy: {
        Tint(command.texture->texture, argb);
        const SDL_Rect source = ToRect(command.source);
        const SDL_FRect target = ToFRect(command.target);
        SDL_RenderCopyF(renderer, command.texture->texture, &source, &target);
        break;
      }
      case DrawCommand::Kind::kCopyTurned: {
        Tint(command.texture->texture, argb);
        const SDL_Rect source = ToRect(command.source);
        const SDL_FRect target = ToFRect(command.target);
        const SDL_FPoint centre{command.centre[0], command.centre[1]};
        SDL_RenderCopyExF(renderer, command.texture->texture, &source, &target, command.degrees, &centre,
                          static_cast<SDL_RendererFlip>(command.flip));
        break;
      }
      case DrawCommand::Kind::kClip: {
        const SDL_Rect clip = ToRect(command.source);
        SDL_RenderSetClipRect(renderer, &clip);
        break;
      }
      case DrawCommand::Kind::kNoClip:
        SDL_RenderSetClipRect(renderer, nullptr);
        break;
    }
  }
  SDL_RenderSetClipRect(renderer, nullptr);
}

}  // namespace vx2d
