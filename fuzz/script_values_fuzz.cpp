// Rectangle and colour texts of scripts, of any shape: the parsers never read past the text, and a text they
// refuse leaves the colour as it was.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "libs/2dengine/script_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CVXRect rect;
  CVXScriptFile::GetRect(text, rect);
  CVXColor colour(0.25f, 0.5f, 0.75f, 1.0f);
  if (!CVXScriptFile::GetColor(text, colour) &&
      (colour.r != 0.25f || colour.g != 0.5f || colour.b != 0.75f || colour.a != 1.0f)) {
    std::abort();
  }
  static_cast<void>(colour.GetHWColor());
  return 0;
}
