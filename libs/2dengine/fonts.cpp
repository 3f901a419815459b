#include "libs/2dengine/fonts.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <filesystem>

#include "libs/2dengine/text_layout.h"

namespace vx2d {
namespace {

constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

}  // namespace

std::string FindFontFile() {
  for (const char* file : kFontFiles) {
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) return file;
  }
  return {};
}

FontFace ResolveFamily(const std::string& family, bool bold) {
  if (family.empty()) return FontFace{FindFontFile(), 0, false};
  FontFace face;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return face;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // A family that is not installed falls to a face covering Chinese rather than to a Latin one.
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return face;
  FcChar8* file = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
    face.file = reinterpret_cast<const char*>(file);
  }
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
  // fontconfig answers a bold request with the regular face and "embolden" when the family has no bold
  // face: then the engine emboldens.
  FcBool embolden = FcFalse;
  FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
  if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch) {
    face.bold = weight >= FC_WEIGHT_BOLD && embolden != FcTrue;
  }
  FcPatternDestroy(match);
  return face;
}

FontSet::~FontSet() {
  for (auto& [request, font] : fonts_) {
    if (font != nullptr) TTF_CloseFont(font);
  }
}

TTF_Font* FontSet::Get(const FontRequest& asked) {
  FontRequest request = asked;
  request.size = std::clamp(request.size, kMinTextSize, kMaxTextSize);
  auto found = fonts_.find(request);
  if (found != fonts_.end()) return found->second;
  auto face = faces_.find({request.family, request.bold});
  if (face == faces_.end())
    face =
        faces_.emplace(std::pair{request.family, request.bold}, ResolveFamily(request.family, request.bold))
            .first;
  TTF_Font* font = nullptr;
  if (!face->second.file.empty()) {
    font = TTF_OpenFontIndex(face->second.file.c_str(), request.size, face->second.index);
    if (font != nullptr && request.bold && !face->second.bold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  }
  fonts_.emplace(request, font);  // a font that cannot be opened is not tried again
  return font;
}

int FontSet::Advance(TTF_Font* font, char32_t character) {
  auto& advances = advances_[font];
  auto found = advances.find(character);
  if (found != advances.end()) return found->second;
  int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
  if (TTF_GlyphMetrics32(font, character, &minX, &maxX, &minY, &maxY, &advance) != 0) advance = 0;
  advances.emplace(character, advance);
  return advance;
}

bool FontSet::Covers(TTF_Font* font, std::string_view utf8) {
  bool covered = true;
  ForEachCharacter(utf8, [&](std::size_t, std::size_t, char32_t character) {
    if (character >= 0x20 && TTF_GlyphIsProvided32(font, character) == 0) covered = false;
    return covered;
  });
  return covered;
}

}  // namespace vx2d
