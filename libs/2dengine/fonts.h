// Fonts by family name, size and weight: families are resolved through fontconfig preferring fonts that
// cover simplified Chinese, so that the Windows names scripts use ("宋体", "微软雅黑", "SimSun") find an
// installed CJK font; the empty family is the engine's default CJK font. Opened fonts are kept for the
// engine's life.
#pragma once

#include <compare>
#include <map>
#include <string>
#include <unordered_map>

typedef struct _TTF_Font TTF_Font;

namespace vx2d {

inline constexpr int kMinTextSize = 6;
inline constexpr int kMaxTextSize = 128;

struct FontRequest {
  std::string family;  // UTF-8; empty for the default font
  int size = 14;       // pixels, held to kMinTextSize..kMaxTextSize when opened
  bool bold = false;
  auto operator<=>(const FontRequest&) const = default;
};

// A font file and the face inside it.
struct FontFace {
  std::string file;
  int index = 0;
  bool bold = false;  // the face itself is bold (otherwise bold is drawn by emboldening)
};

// The CJK font files tried in order for the default font.
std::string FindFontFile();

// The face fontconfig picks for a family (Chinese-covering faces preferred); the default font's file for the
// empty family. An empty file when there is none.
FontFace ResolveFamily(const std::string& family, bool bold);

class FontSet {
 public:
  FontSet() = default;
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // The opened font, null when its file cannot be opened.
  TTF_Font* Get(const FontRequest& request);
  // The default font at the request's size and weight.
  TTF_Font* Default(const FontRequest& request) { return Get(FontRequest{"", request.size, request.bold}); }
  // The horizontal advance of one character, cached per font.
  int Advance(TTF_Font* font, char32_t character);
  // Whether the font has a glyph for every character of the UTF-8 text.
  static bool Covers(TTF_Font* font, std::string_view utf8);

 private:
  std::map<FontRequest, TTF_Font*> fonts_;
  std::map<std::pair<std::string, bool>, FontFace> faces_;
  std::unordered_map<TTF_Font*, std::unordered_map<char32_t, int>> advances_;
};

}  // namespace vx2d
