// VXEngine's drawing: the transform and clip stacks, blend modes, shapes, images with tint and source
// rectangles, off-screen canvases, sprite frames and colour helpers.
#include "libs/2dengine/table_parts.h"

#include <algorithm>
#include <vector>

#include "libs/2dengine/binding_helpers.h"

namespace vx2d {
namespace {

using binding::Call;
using binding::PushBool;
using binding::PushIdOrNil;

// DrawLine, DrawRect and DrawCircle clamp widths to between 1 and this: 0 becomes 1 and 5000
// becomes 4096.
constexpr float kMaxLineWidth = 4096;
// Caps the radius from above only; a negative radius goes on to the canvas as it is.
constexpr float kMaxRadius = 1e6f;

// --- transform and clip ---

int PushTransform(lua_State* L) {
  // The Fail call sits on the right of the ||, so it logs only when a canvas is there and refuses
  // the push, and its false becomes the script's result. The pop functions and PushClip use the
  // same chain.
  const Call call(L, "PushTransform", 0);
  Canvas* canvas = call.canvas();
  return PushBool(L, canvas != nullptr && (canvas->PushTransform() || call.Fail("more than 256 pushes")));
}

int PopTransform(lua_State* L) {
  const Call call(L, "PopTransform", 0);
  Canvas* canvas = call.canvas();
  return PushBool(L, canvas != nullptr && (canvas->PopTransform() || call.Fail("no push to pop")));
}

int Translate(lua_State* L) {
  const Call call(L, "Translate", 2);
  Canvas* canvas = call.canvas();
  // The numbers are checked before they are read, and a failed check logs its own line, so only
  // false is left to push. The functions below that take arguments also check before reading.
  if (canvas == nullptr || !call.Numbers({1, 2})) return PushBool(L, false);
  canvas->Translate(call.args().Float(1), call.args().Float(2));
  return PushBool(L, true);
}

int Scale(lua_State* L) {
  const Call call(L, "Scale", 2);
  Canvas* canvas = call.canvas();
  if (canvas == nullptr || !call.Numbers({1, 2})) return PushBool(L, false);
  canvas->Scale(call.args().Float(1), call.args().Float(2));
  return PushBool(L, true);
}

int Rotate(lua_State* L) {
  const Call call(L, "Rotate", 1);
  Canvas* canvas = call.canvas();
  if (canvas == nullptr || !call.Numbers({1})) return PushBool(L, false);
  // The angle is in radians: math.pi / 2 turns a rectangle lying to the right of the origin so
  // that it hangs below it.
  canvas->Rotate(call.args().Float(1));
  return PushBool(L, true);
}

int ResetTransform(lua_State* L) {
  const Call call(L, "ResetTransform", 0);
  Canvas* canvas = call.canvas();
  if (canvas != nullptr) canvas->ResetTransform();
  return PushBool(L, canvas != nullptr);
}

int PushClip(lua_State* L) {
  const Call call(L, "PushClip", 4);
  Canvas* canvas = call.canvas();
  if (canvas == nullptr || !call.NumberRange(1, 4)) return PushBool(L, false);
  const float x = call.args().Float(1), y = call.args().Float(2);
  // A negative width or height counts as 0 and gives an empty clip instead of a reversed
  // rectangle: 10, 10, -5, 5 becomes the corners 10, 10 and 10, 15.
  const CVXRect rect(x, y, x + std::max(call.args().Float(3), 0.0f),
                     y + std::max(call.args().Float(4), 0.0f));
  return PushBool(L, canvas->PushClip(rect) || call.Fail("more than 256 pushes"));
}

int PopClip(lua_State* L) {
  const Call call(L, "PopClip", 0);
  Canvas* canvas = call.canvas();
  return PushBool(L, canvas != nullptr && (canvas->PopClip() || call.Fail("no push to pop")));
}

int SetBlendMode(lua_State* L) {
  const Call call(L, "SetBlendMode", 1);
  Canvas* canvas = call.canvas();
  if (canvas == nullptr || !call.Numbers({1})) return PushBool(L, false);
  const std::int32_t mode = call.args().Integer(1);
  // The range must match the BlendMode values registered at the end of the file, as the cast below
  // checks nothing.
  if (mode < 0 || mode > 2)
    return PushBool(L, call.Fail("the blend modes are BLEND_ALPHA, BLEND_ADD and BLEND_MULTIPLY"));
  canvas->SetBlend(static_cast<BlendMode>(mode));
  return PushBool(L, true);
}

int GetBlendMode(lua_State* L) {
  const Call call(L, "GetBlendMode", 0);
  Canvas* canvas = call.canvas();
  lua_pushinteger(L, canvas != nullptr ? static_cast<int>(canvas->Blend()) : 0);
  return 1;
}

// --- shapes ---

int DrawLine(lua_State* L) {
  const Call call(L, "DrawLine", 6);
  Canvas* canvas = call.canvas();
  const auto& args = call.args();
  if (canvas == nullptr || !call.NumberRange(1, 4) || !call.Color(5) || !call.Numbers({6}))
    return PushBool(L, false);
  // Scripts give the colour fifth and the width sixth, while the canvas takes the width first.
  canvas->DrawLine(args.Float(1), args.Float(2), args.Float(3), args.Float(4),
                   std::clamp(args.Float(6), 1.0f, kMaxLineWidth), args.Color(5));
  return PushBool(L, true);
}

int DrawRect(lua_State* L) {
  const Call call(L, "DrawRect", 6);
  Canvas* canvas = call.canvas();
  const auto& args = call.args();
  if (canvas == nullptr || !call.NumberRange(1, 4) || !call.Color(5) || !call.Numbers({6}))
    return PushBool(L, false);
  canvas->DrawRectOutline(args.Float(1), args.Float(2), args.Float(3), args.Float(4),
                          std::clamp(args.Float(6), 1.0f, kMaxLineWidth), args.Color(5));
  return PushBool(L, true);
}

int FillCircle(lua_State* L) {
  const Call call(L, "FillCircle", 4);
  Canvas* canvas = call.canvas();
  const auto& args = call.args();
  if (canvas == nullptr || !call.NumberRange(1, 3) || !call.Color(4)) return PushBool(L, false);
  canvas->FillCircle(args.Float(1), args.Float(2), std::min(args.Float(3), kMaxRadius), args.Color(4));
  return PushBool(L, true);
}

int DrawCircle(lua_State* L) {
  const Call call(L, "DrawCircle", 5);
  Canvas* canvas = call.canvas();
  const auto& args = call.args();
  if (canvas == nullptr || !call.NumberRange(1, 3) || !call.Color(4) || !call.Numbers({5}))
    return PushBool(L, false);
  canvas->DrawCircle(args.Float(1), args.Float(2), std::min(args.Float(3), kMaxRadius),
                     std::clamp(args.Float(5), 1.0f, kMaxLineWidth), args.Color(4));
  return PushBool(L, true);
}

// points: a table {x1, y1, x2, y2, ...} of at least three points.
int FillPolygon(lua_State* L) {
  const Call call(L, "FillPolygon", 2);
  Canvas* canvas = call.canvas();
  const int table = luabind::TableFromTop(L, 2);
  if (canvas == nullptr || !call.Color(2)) return PushBool(L, false);
  if (table == 0) return PushBool(L, call.Fail("argument 1 is not a table of x, y numbers"));
  // Counts numbers, not points: 6 is three points and 8192 is 4096, and an odd count would leave
  // an x without its y.
  const auto count = static_cast<int>(lua_objlen(L, table));
  if (count < 6 || count > 8192 || count % 2 != 0)
    return PushBool(L, call.Fail("a polygon has 3 to 4096 points"));
  std::vector<float> points;
  points.reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    lua_rawgeti(L, table, i); /* points[i] */
    // lua_tonumber gives 0 for what is no number, so lua_isnumber has to be asked as well; both
    // accept a string that reads as a number. The value is popped before the check, so the early
    // return leaves nothing extra on the stack.
    const lua_Number value = lua_tonumber(L, -1);
    const bool number = lua_isnumber(L, -1) != 0 && std::isfinite(value);
    lua_pop(L, 1);
    if (!number) return PushBool(L, call.Fail("a point is not a finite number"));
    // Converting a number outside the float range is undefined, so 1e300 is brought to 1e30 first.
    // Drawing waits until the whole table has been read, so with one bad coordinate nothing is
    // drawn.
    points.push_back(static_cast<float>(std::clamp<lua_Number>(value, -1e30, 1e30)));
  }
  canvas->FillPolygon(points, call.args().Color(2));
  return PushBool(L, true);
}

// --- images and canvases ---

SharedTexture ImageArg(const Call& call, int position) {
  // An unknown id is logged here, so callers just return false on null. The shared pointer keeps
  // the texture alive while the call uses it.
  if (call.engine() == nullptr || !call.Numbers({position})) return nullptr;
  SharedTexture image = call.engine()->images().Find(call.args().Integer(position));
  if (image == nullptr) call.Fail("no image " + std::to_string(call.args().Integer(position)));
  return image;
}

// image, sx, sy, sw, sh, x, y, w, h, colour: part (sx, sy, sw, sh) into (x, y, w, h), tinted and faded by
// the colour (0xFFFFFFFF draws it as it is).
int DrawImageEx(lua_State* L) {
  const Call call(L, "DrawImageEx", 10);
  Canvas* canvas = call.canvas();
  const SharedTexture image = ImageArg(call, 1);
  if (canvas == nullptr || image == nullptr || !call.NumberRange(2, 9) || !call.Color(10))
    return PushBool(L, false);
  const auto& args = call.args();
  // Sizes are turned into far edges without clamping, so a negative width mirrors: x 20 with width
  // -20 gives a rectangle from 20 to 0, and the picture is drawn reversed over that span.
  const float sx = args.Float(2), sy = args.Float(3), x = args.Float(6), y = args.Float(7);
  canvas->Draw(*image, CVXRect(sx, sy, sx + args.Float(4), sy + args.Float(5)),
               CVXRect(x, y, x + args.Float(8), y + args.Float(9)), args.Color(10));
  return PushBool(L, true);
}

int CreateCanvas(lua_State* L) {
  const Call call(L, "CreateCanvas", 2);
  Canvas* canvas = call.canvas();
  if (canvas == nullptr || !call.Numbers({1, 2})) return PushIdOrNil(L, 0);
  // Canvases go into the same table as loaded images, so one id works in DrawImageEx as the source
  // and in SetCanvas as the target. A refused size gives the script nil.
  SharedTexture target = canvas->CreateTarget(call.args().Integer(1), call.args().Integer(2));
  if (target == nullptr) {
    call.Fail("a canvas is 1 to " + std::to_string(kMaxCanvasSide) + " pixels a side");
    return PushIdOrNil(L, 0);
  }
  return PushIdOrNil(L, call.engine()->images().Add(std::move(target)));
}

// canvas id, or 0 for the frame.
int SetCanvas(lua_State* L) {
  const Call call(L, "SetCanvas", 1);
  Canvas* canvas = call.canvas();
  if (canvas == nullptr || !call.Numbers({1})) return PushBool(L, false);
  // 0 is handled before ImageArg, which would look it up as an image id. An unknown id returns
  // before SetTarget is called, so the current target stays.
  if (call.args().Integer(1) == 0) return PushBool(L, canvas->SetTarget(nullptr));
  SharedTexture target = ImageArg(call, 1);
  if (target == nullptr) return PushBool(L, false);
  return PushBool(L, canvas->SetTarget(std::move(target)) || call.Fail("the image is not a canvas"));
}

int ClearCanvas(lua_State* L) {
  const Call call(L, "ClearCanvas", 1);
  Canvas* canvas = call.canvas();
  if (canvas == nullptr || !call.Color(1)) return PushBool(L, false);
  canvas->ClearTarget(call.args().Color(1));
  return PushBool(L, true);
}

// --- sprite frames ---

EngineSprite* SpriteArg(const Call& call) {
  // The sprite still belongs to the engine's script sprites. Null tells the caller to give up,
  // with an unknown id already logged.
  if (call.engine() == nullptr || !call.Numbers({1})) return nullptr;
  EngineSprite* sprite = call.engine()->scriptSprites().Find(call.args().Integer(1));
  if (sprite == nullptr) call.Fail("no sprite " + std::to_string(call.args().Integer(1)));
  return sprite;
}

int SetSpriteFrame(lua_State* L) {
  const Call call(L, "SetSpriteFrame", 2);
  EngineSprite* sprite = SpriteArg(call);
  if (sprite == nullptr || !call.Numbers({2})) return PushBool(L, false);
  // Scripts count frames from 1 and the sprite from 0, so 2 asks for index 1 and 0 turns into -1.
  return PushBool(L, sprite->SetFrame(call.args().Integer(2) - 1) || call.Fail("no such frame"));
}

int GetSpriteFrameCount(lua_State* L) {
  const Call call(L, "GetSpriteFrameCount", 1);
  EngineSprite* sprite = SpriteArg(call);
  lua_pushinteger(L, sprite != nullptr ? sprite->FrameCount() : 0);
  return 1;
}

// --- colours ---

int Channel(const Call& call, int position) {
  // Clamps first and then rounds by adding a half: 300 gives 255, -5 gives 0 and 2.6 gives 3.
  // Callers check the argument beforehand.
  return static_cast<int>(std::clamp(call.args().Number(position), 0.0, 255.0) + 0.5);
}

int PushColor(lua_State* L, const Call& call, int alpha) {
  // A channel is at most 255, so the shifted parts cannot overlap: 1, 2, 3 with alpha 128 gives
  // 0x80010203.
  const std::uint32_t argb =
      (static_cast<std::uint32_t>(alpha) << 24) | (static_cast<std::uint32_t>(Channel(call, 1)) << 16) |
      (static_cast<std::uint32_t>(Channel(call, 2)) << 8) | static_cast<std::uint32_t>(Channel(call, 3));
  // Pushed as a number, since an opaque colour is above the largest signed 32-bit integer.
  lua_pushnumber(L, argb);
  return 1;
}

int Rgb(lua_State* L) {
  const Call call(L, "RGB", 3);
  if (!call.NumberRange(1, 3)) {
    // A failed call gives 0, a colour with alpha 0, so shapes drawn with it do not show.
    lua_pushnumber(L, 0);
    return 1;
  }
  return PushColor(L, call, 255);
}

int Rgba(lua_State* L) {
  const Call call(L, "RGBA", 4);
  if (!call.NumberRange(1, 4)) {
    lua_pushnumber(L, 0);
    return 1;
  }
  return PushColor(L, call, Channel(call, 4));
}

int Opaque(lua_State* L) {
  const Call call(L, "Opaque", 1);
  const bool number = call.Numbers({1});
  // Sets the alpha whatever it was: 0x00FF00 and 0x8000FF00 both become 0xFF00FF00.
  lua_pushnumber(L, number ? (call.args().Color(1) | 0xFF000000u) : 0);
  return 1;
}

// The strings are the names scripts see; the pair of nulls ends the list, so new entries go above
// it.
constexpr luaL_Reg kFunctions[] = {
    {"PushTransform", PushTransform},
    {"PopTransform", PopTransform},
    {"Translate", Translate},
    {"Scale", Scale},
    {"Rotate", Rotate},
    {"ResetTransform", ResetTransform},
    {"PushClip", PushClip},
    {"PopClip", PopClip},
    {"SetBlendMode", SetBlendMode},
    {"GetBlendMode", GetBlendMode},
    {"DrawLine", DrawLine},
    {"DrawRect", DrawRect},
    {"FillCircle", FillCircle},
    {"DrawCircle", DrawCircle},
    {"FillPolygon", FillPolygon},
    {"DrawImageEx", DrawImageEx},
    {"CreateCanvas", CreateCanvas},
    {"SetCanvas", SetCanvas},
    {"ClearCanvas", ClearCanvas},
    {"SetSpriteFrame", SetSpriteFrame},
    {"GetSpriteFrameCount", GetSpriteFrameCount},
    {"RGB", Rgb},
    {"RGBA", Rgba},
    {"Opaque", Opaque},
    {nullptr, nullptr},
};

}  // namespace

void RegisterDrawFunctions(lua_State* L, SdlEngine& engine) {
  luabind::ExtendTable(L, "VXEngine", kFunctions,
                       {
                           {"BLEND_ALPHA", static_cast<int>(BlendMode::kAlpha)},
                           {"BLEND_ADD", static_cast<int>(BlendMode::kAdd)},
                           {"BLEND_MULTIPLY", static_cast<int>(BlendMode::kMultiply)},
                       },
                       engine.scriptId());
}

}  // namespace vx2d
