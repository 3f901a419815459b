// VXEngine's text: fonts by family, size and weight, text in a font, wrapped and aligned text in a width,
// and measurement.
#include <algorithm>

#include "libs/2dengine/binding_helpers.h"
#include "libs/2dengine/table_parts.h"
#include "platform/text.h"

namespace vx2d {
namespace {

using binding::Call;
using binding::PushBool;
using binding::PushIdOrNil;
using binding::PushTwo;

constexpr float kMaxWrapWidth = 1e6f;

std::shared_ptr<const FontRequest> FontArg(const Call& call, int position) {
  if (call.engine() == nullptr || !call.Numbers({position})) return nullptr;
  auto font = call.engine()->fonts().Find(call.args().Integer(position));
  if (font == nullptr) call.Fail("no font " + std::to_string(call.args().Integer(position)));
  return font;
}

// family, size, bold -> font id. The family is looked up as fontconfig does ("" for the default CJK font);
// nil when no font can be opened.
int LoadFont(lua_State* L) {
  const Call call(L, "LoadFont", 3);
  Canvas* canvas = call.canvas();
  if (canvas == nullptr || !call.Text(1) || !call.Numbers({2})) return PushIdOrNil(L, 0);
  const std::int32_t size = call.args().Integer(2);
  if (size < kMinTextSize || size > kMaxTextSize) {
    call.Fail("font sizes are " + std::to_string(kMinTextSize) + " to " + std::to_string(kMaxTextSize) +
              " pixels");
    return PushIdOrNil(L, 0);
  }
  auto request = std::make_shared<const FontRequest>(
      FontRequest{platform::AnsiToUtf8(*call.args().Text(1)), size, call.args().Boolean(3)});
  if (!canvas->FontAvailable(*request)) {
    call.Fail("no font for family " + request->family);
    return PushIdOrNil(L, 0);
  }
  return PushIdOrNil(L, call.engine()->fonts().Add(std::move(request)));
}

int FreeFont(lua_State* L) {
  const Call call(L, "FreeFont", 1);
  if (call.engine() == nullptr || !call.Numbers({1})) return PushBool(L, false);
  return PushBool(
      L, call.engine()->fonts().Remove(call.args().Integer(1)) != nullptr || call.Fail("no such font"));
}

int GetFontHeight(lua_State* L) {
  const Call call(L, "GetFontHeight", 1);
  Canvas* canvas = call.canvas();
  const auto font = FontArg(call, 1);
  lua_pushinteger(L, canvas != nullptr && font != nullptr ? canvas->LineHeight(*font) : 0);
  return 1;
}

// font, text, x, y, colour: the text's lines (line feeds break them) with the top-left at (x, y).
int DrawTextFont(lua_State* L) {
  const Call call(L, "DrawTextFont", 5);
  Canvas* canvas = call.canvas();
  const auto font = FontArg(call, 1);
  if (canvas == nullptr || font == nullptr || !call.Text(2) || !call.Numbers({3, 4}) || !call.Color(5))
    return PushBool(L, false);
  const auto& args = call.args();
  canvas->DrawTextIn(*font, platform::AnsiToUtf8(*args.Text(2)), args.Float(3), args.Float(4), 0,
                     TextAlign::kLeft, args.Color(5));
  return PushBool(L, true);
}

// font, text, x, y, width, align, colour -> the height drawn: wrapped into the width and aligned in it.
int DrawTextBox(lua_State* L) {
  const Call call(L, "DrawTextBox", 7);
  Canvas* canvas = call.canvas();
  const auto font = FontArg(call, 1);
  const auto& args = call.args();
  if (canvas == nullptr || font == nullptr || !call.Text(2) || !call.NumberRange(3, 6) || !call.Color(7)) {
    lua_pushnumber(L, 0);
    return 1;
  }
  const std::int32_t align = args.Integer(6);
  if (align < 0 || align > 2) {
    call.Fail("the alignments are ALIGN_LEFT, ALIGN_CENTER and ALIGN_RIGHT");
    lua_pushnumber(L, 0);
    return 1;
  }
  const float width = std::clamp(args.Float(5), 1.0f, kMaxWrapWidth);
  lua_pushnumber(L, canvas->DrawTextIn(*font, platform::AnsiToUtf8(*args.Text(2)), args.Float(3),
                                       args.Float(4), width, static_cast<TextAlign>(align), args.Color(7)));
  return 1;
}

// font, text -> width, height.
int MeasureText(lua_State* L) {
  const Call call(L, "MeasureText", 2);
  Canvas* canvas = call.canvas();
  const auto font = FontArg(call, 1);
  if (canvas == nullptr || font == nullptr || !call.Text(2)) return PushTwo(L, 0, 0);
  const TextExtent extent = canvas->MeasureTextIn(*font, platform::AnsiToUtf8(*call.args().Text(2)), 0);
  return PushTwo(L, extent.width, extent.height);
}

// font, text, width -> width, height, lines as DrawTextBox lays it out.
int MeasureTextBox(lua_State* L) {
  const Call call(L, "MeasureTextBox", 3);
  Canvas* canvas = call.canvas();
  const auto font = FontArg(call, 1);
  if (canvas == nullptr || font == nullptr || !call.Text(2) || !call.Numbers({3})) {
    PushTwo(L, 0, 0);
    lua_pushinteger(L, 0);
    return 3;
  }
  const TextExtent extent = canvas->MeasureTextIn(*font, platform::AnsiToUtf8(*call.args().Text(2)),
                                                  std::clamp(call.args().Float(3), 1.0f, kMaxWrapWidth));
  PushTwo(L, extent.width, extent.height);
  lua_pushinteger(L, extent.lines);
  return 3;
}

constexpr luaL_Reg kFunctions[] = {
    {"LoadFont", LoadFont},
    {"FreeFont", FreeFont},
    {"GetFontHeight", GetFontHeight},
    {"DrawTextFont", DrawTextFont},
    {"DrawTextBox", DrawTextBox},
    {"MeasureText", MeasureText},
    {"MeasureTextBox", MeasureTextBox},
    {nullptr, nullptr},
};

}  // namespace

void RegisterTextFunctions(lua_State* L, SdlEngine& engine) {
  luabind::ExtendTable(L, "VXEngine", kFunctions,
                       {
                           {"ALIGN_LEFT", static_cast<int>(TextAlign::kLeft)},
                           {"ALIGN_CENTER", static_cast<int>(TextAlign::kCenter)},
                           {"ALIGN_RIGHT", static_cast<int>(TextAlign::kRight)},
                       },
                       engine.scriptId());
}

}  // namespace vx2d
