/*
 * Gives Lua scripts the global table VXEngine, through which they load images, draw, handle
 * sprites and GUI elements and control the window. A function reads its arguments by position,
 * looks up its engine in the Lua state and answers with false, nil, zeros or an empty string when
 * the engine or the named object is gone. Images, sprites and elements reach scripts as integer
 * ids, resolved again on every use, so scripts never hold a pointer. Script text is ANSI; it
 * becomes UTF-8 for the canvas and wide text for elements. RegisterEngineFunctions is the entry
 * point and opens the standard Lua libraries before it adds the table.
 */
#include "libs/2dengine/engine_lua.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "libs/2dengine/binding_helpers.h"
#include "libs/2dengine/table_parts.h"
#include "libs/luarun/checked_loaders.h"
#include "platform/text.h"

extern "C" {
#include <lualib.h>
}

namespace vx2d {
namespace {

using binding::EngineOf;
using binding::PushBool;
using binding::PushIdOrNil;
using binding::PushTwo;
using luabind::ArgsFromFirst;

// The element argument 1 names; null when there is none or the engine is gone.
Widget* ElementArg(SdlEngine* engine, const ArgsFromFirst& args) {
  return engine != nullptr ? engine->gui().Find(args.Integer(1)) : nullptr;
}

// The frame of every function on an element: `count` arguments, the first naming the element. `apply` runs
// when the engine and the element exist and answers whether it did its work; the script gets that answer,
// false without an element.
template <typename Apply>
int OnElement(lua_State* L, int count, Apply apply) {
  const ArgsFromFirst args(L, count);
  SdlEngine* engine = EngineOf(L);
  Widget* element = ElementArg(engine, args);
  // A null engine gives a null element, so the element test alone keeps `apply` from dereferencing
  // either of them.
  return PushBool(L, element != nullptr && apply(*engine, *element, args));
}

// --- images and drawing ---

int LoadImage(lua_State* L) {
  const ArgsFromFirst args(L, 1);
  SdlEngine* engine = EngineOf(L);
  const auto name = args.Text(1);
  if (engine == nullptr || !name) return PushIdOrNil(L, 0);
  SharedTexture image = engine->Image(*name);
  // The table takes over this share of the texture and holds it until FreeImage removes the id. An
  // id of 0 stands for failure and reaches the script as nil.
  return PushIdOrNil(L, image != nullptr ? engine->images().Add(std::move(image)) : 0);
}

// Returns two numbers. An unknown id gives 0, 0 instead of nil, so a script that calculates with
// the size does not fail on it.
int GetImageSize(lua_State* L) {
  const ArgsFromFirst args(L, 1);
  SdlEngine* engine = EngineOf(L);
  const SharedTexture image = engine != nullptr ? engine->images().Find(args.Integer(1)) : nullptr;
  return image != nullptr ? PushTwo(L, image->width, image->height) : PushTwo(L, 0, 0);
}

// Remove hands back the entry it took out, or null when the id names none, and that becomes the
// answer. Only the table's share is dropped; an element showing the same texture has its own.
int FreeImage(lua_State* L) {
  const ArgsFromFirst args(L, 1);
  SdlEngine* engine = EngineOf(L);
  return PushBool(L, engine != nullptr && engine->images().Remove(args.Integer(1)) != nullptr);
}

int DrawImage(lua_State* L) {
  const ArgsFromFirst args(L, 3);
  SdlEngine* engine = EngineOf(L);
  const SharedTexture image = engine != nullptr ? engine->images().Find(args.Integer(1)) : nullptr;
  // `image` is null whenever the engine is, so this first test also guards the engine->canvas()
  // call behind it.
  if (image == nullptr || engine->canvas() == nullptr) return PushBool(L, false);
  const float x = args.Float(2), y = args.Float(3);
  // The target has the image's own size, so nothing is scaled: an 8 x 2 image drawn at (10, 20)
  // fills the rectangle from (10, 20) to (18, 22).
  const auto w = static_cast<float>(image->width), h = static_cast<float>(image->height);
  engine->canvas()->Draw(*image, CVXRect(0, 0, w, h), CVXRect(x, y, x + w, y + h));
  return PushBool(L, true);
}

// Arguments 2 to 5 are the source part and 6 to 9 the target, both as x, y, width and height.
// CVXRect wants corners, so sizes are added to the origin: a source of 2, 3, 4, 5 becomes (2, 3)
// to (6, 8). A target of another size than the source asks for scaling.
int DrawImageRect(lua_State* L) {
  const ArgsFromFirst args(L, 9);
  SdlEngine* engine = EngineOf(L);
  const SharedTexture image = engine != nullptr ? engine->images().Find(args.Integer(1)) : nullptr;
  if (image == nullptr || engine->canvas() == nullptr) return PushBool(L, false);
  const float sx = args.Float(2), sy = args.Float(3), x = args.Float(6), y = args.Float(7);
  engine->canvas()->Draw(*image, CVXRect(sx, sy, sx + args.Float(4), sy + args.Float(5)),
                         CVXRect(x, y, x + args.Float(8), y + args.Float(9)));
  return PushBool(L, true);
}

// Unlike the image functions this hands width and height to the canvas as they are. A true answer
// means that there was a canvas, not that a pixel changed.
int FillRect(lua_State* L) {
  const ArgsFromFirst args(L, 5);
  SdlEngine* engine = EngineOf(L);
  if (engine == nullptr || engine->canvas() == nullptr) return PushBool(L, false);
  // The check gets the script function's name and its outcome is not used: the fill goes ahead
  // whatever the colour is.
  binding::ComplainIfInvisible(engine, "FillRect", args.Color(5));
  engine->canvas()->FillRect(args.Float(1), args.Float(2), args.Float(3), args.Float(4), args.Color(5));
  return PushBool(L, true);
}

int DrawText(lua_State* L) {
  const ArgsFromFirst args(L, 5);
  SdlEngine* engine = EngineOf(L);
  const auto text = args.Text(1);
  // Text(1) is optional, so it has to be tested before *text is read below.
  if (engine == nullptr || engine->canvas() == nullptr || !text) return PushBool(L, false);
  binding::ComplainIfInvisible(engine, "DrawText", args.Color(5));
  engine->canvas()->DrawText(platform::AnsiToUtf8(*text), args.Float(2), args.Float(3), args.Integer(4),
                             args.Color(5));
  return PushBool(L, true);
}

// Converts the text just as DrawText does, so the measured string is the one that gets drawn.
// Argument 2 is the text size, which DrawText takes as argument 4.
int GetTextSize(lua_State* L) {
  const ArgsFromFirst args(L, 2);
  SdlEngine* engine = EngineOf(L);
  const auto text = args.Text(1);
  if (engine == nullptr || engine->canvas() == nullptr || !text) return PushTwo(L, 0, 0);
  int width = 0, height = 0;
  engine->canvas()->MeasureText(platform::AnsiToUtf8(*text), args.Integer(2), &width, &height);
  return PushTwo(L, width, height);
}

// --- sprites ---

int CreateSprite(lua_State* L) {
  const ArgsFromFirst args(L, 5);
  SdlEngine* engine = EngineOf(L);
  const auto name = args.Text(1);
  if (engine == nullptr || !name) return PushIdOrNil(L, 0);
  Sprite* sprite = engine->CreateSprite(platform::AnsiToWide(*name), args.Float(2), args.Float(3),
                                        args.Float(4), args.Float(5));
  // The engine returns the interface type while the table stores EngineSprite, hence the downcast;
  // it relies on this engine creating no other kind of sprite. The table entry does not destroy
  // the sprite, FreeSprite does.
  return PushIdOrNil(L,
                     sprite != nullptr ? engine->scriptSprites().Add(static_cast<EngineSprite*>(sprite)) : 0);
}

// Finds the sprite named by argument 1; null covers both a missing engine and an unknown id, so
// callers need one test.
EngineSprite* SpriteArg(SdlEngine* engine, const ArgsFromFirst& args) {
  return engine != nullptr ? engine->scriptSprites().Find(args.Integer(1)) : nullptr;
}

int SetSpriteColor(lua_State* L) {
  const ArgsFromFirst args(L, 2);
  EngineSprite* sprite = SpriteArg(EngineOf(L), args);
  if (sprite == nullptr) return PushBool(L, false);
  binding::ComplainIfInvisible(EngineOf(L), "SetSpriteColor", args.Color(2));
  // The colour stays with the sprite and applies to its later draws.
  sprite->SetColor(args.Color(2));
  return PushBool(L, true);
}

int SetSpriteHotSpot(lua_State* L) {
  const ArgsFromFirst args(L, 3);
  EngineSprite* sprite = SpriteArg(EngineOf(L), args);
  if (sprite == nullptr) return PushBool(L, false);
  sprite->SetHotSpot(args.Float(2), args.Float(3));
  return PushBool(L, true);
}

// After the id come x, y, the rotation in radians and the two scales. A y scale of 0 makes the
// engine use the x scale for both axes.
int DrawSprite(lua_State* L) {
  const ArgsFromFirst args(L, 6);
  SdlEngine* engine = EngineOf(L);
  EngineSprite* sprite = SpriteArg(engine, args);
  if (sprite == nullptr) return PushBool(L, false);
  engine->DrawSprite(sprite, args.Float(2), args.Float(3), args.Float(4), args.Float(5), args.Float(6));
  return PushBool(L, true);
}

int FreeSprite(lua_State* L) {
  const ArgsFromFirst args(L, 1);
  SdlEngine* engine = EngineOf(L);
  // The id leaves the table before the sprite is destroyed, so no lookup can return a pointer to a
  // dead sprite. A null result means the id was unknown and nothing is destroyed.
  EngineSprite* sprite = engine != nullptr ? engine->scriptSprites().Remove(args.Integer(1)) : nullptr;
  if (sprite == nullptr) return PushBool(L, false);
  engine->DestroySprite(sprite);
  return PushBool(L, true);
}

// --- GUI elements ---

CVXRect RectArgs(const ArgsFromFirst& args, int first) {
  // Reads four arguments from `first` on as x, y, width and height and turns them into corners:
  // 10, 10, 20, 20 gives (10, 10) to (30, 30). MoveElement starts at 2 because its first argument
  // is the element.
  const float x = args.Float(first), y = args.Float(first + 1);
  return CVXRect(x, y, x + args.Float(first + 2), y + args.Float(first + 3));
}

int CreateButton(lua_State* L) {
  const ArgsFromFirst args(L, 5);
  SdlEngine* engine = EngineOf(L);
  const auto text = args.Text(5);
  // Tested before Create, so a call without usable text leaves no blank button in the GUI.
  if (engine == nullptr || !text) return PushIdOrNil(L, 0);
  Widget* button = engine->gui().Create(GuiKind::kButton, RectArgs(args, 1));
  button->SetText(platform::AnsiToWide(*text));
  return PushIdOrNil(L, button->Id());
}

int CreateEdit(lua_State* L) {
  const ArgsFromFirst args(L, 5);
  SdlEngine* engine = EngineOf(L);
  if (engine == nullptr) return PushIdOrNil(L, 0);
  Widget* edit = engine->gui().Create(GuiKind::kEdit, RectArgs(args, 1));
  // The fifth argument is a text size, not text; an edit gets its content through SetElementText
  // or from the user.
  edit->SetTextSize(args.Integer(5));
  return PushIdOrNil(L, edit->Id());
}

int CreateLabel(lua_State* L) {
  const ArgsFromFirst args(L, 5);
  SdlEngine* engine = EngineOf(L);
  const auto text = args.Text(3);
  if (engine == nullptr || !text) return PushIdOrNil(L, 0);
  const float x = args.Float(1), y = args.Float(2);
  // A label is given a position only, so both corners are (x, y) and the rectangle starts without
  // width or height.
  Widget* label = engine->gui().Create(GuiKind::kLabel, CVXRect(x, y, x, y));
  label->SetTextSize(args.Integer(4));
  binding::ComplainIfInvisible(engine, "CreateLabel", args.Color(5));
  // The second colour is the fill; 0 has no alpha, which leaves the label without a background.
  label->SetColors(args.Color(5), 0);
  label->SetText(platform::AnsiToWide(*text));
  return PushIdOrNil(L, label->Id());
}

int CreateImage(lua_State* L) {
  const ArgsFromFirst args(L, 3);
  SdlEngine* engine = EngineOf(L);
  const auto name = args.Text(3);
  // Loaded before the element is made, because the image sets the element's size and a missing
  // file must not leave an empty element behind.
  SharedTexture image = engine != nullptr && name ? engine->Image(*name) : nullptr;
  if (image == nullptr) return PushIdOrNil(L, 0);
  const float x = args.Float(1), y = args.Float(2);
  Widget* element = engine->gui().Create(GuiKind::kImage, CVXRect(x, y, x + static_cast<float>(image->width),
                                                                  y + static_cast<float>(image->height)));
  // The move empties `image`, so it has to come after its width and height were read.
  element->SetImage(std::move(image));
  return PushIdOrNil(L, element->Id());
}

int SetElementText(lua_State* L) {
  return OnElement(L, 2, [](SdlEngine&, Widget& element, const ArgsFromFirst& args) {
    const auto text = args.Text(2);
    if (text) element.SetText(platform::AnsiToWide(*text));
    return text.has_value();
  });
}

// An unknown element gives an empty string, not nil, so a script cannot tell it from an element
// without text.
int GetElementText(lua_State* L) {
  const ArgsFromFirst args(L, 1);
  const Widget* element = ElementArg(EngineOf(L), args);
  luabind::PushAnsi(L, element != nullptr ? platform::WideToAnsi(element->text()) : std::string());
  return 1;
}

int SetElementImage(lua_State* L) {
  return OnElement(L, 2, [](SdlEngine& engine, Widget& element, const ArgsFromFirst& args) {
    const auto name = args.Text(2);
    SharedTexture image = name ? engine.Image(*name) : nullptr;
    // Returning here keeps the element's present image when the new one cannot be loaded.
    if (image == nullptr) return false;
    element.SetImage(std::move(image));
    return true;
  });
}

// Sets the text and the fill colour together, so a script that wants to change one passes the
// other again. Only the text colour is checked for being invisible.
int SetElementColor(lua_State* L) {
  return OnElement(L, 3, [](SdlEngine& engine, Widget& element, const ArgsFromFirst& args) {
    binding::ComplainIfInvisible(&engine, "SetElementColor", args.Color(2));
    element.SetColors(args.Color(2), args.Color(3));
    return true;
  });
}

int SetElementFont(lua_State* L) {
  return OnElement(L, 2, [](SdlEngine&, Widget& element, const ArgsFromFirst& args) {
    element.SetTextSize(args.Integer(2));
    return true;
  });
}

// Takes position and size, so it also resizes the element.
int MoveElement(lua_State* L) {
  return OnElement(L, 5, [](SdlEngine&, Widget& element, const ArgsFromFirst& args) {
    element.SetRect(RectArgs(args, 2));
    return true;
  });
}

int ShowElement(lua_State* L) {
  return OnElement(L, 2, [](SdlEngine&, Widget& element, const ArgsFromFirst& args) {
    element.SetVisible(args.Boolean(2));
    return true;
  });
}

int EnableElement(lua_State* L) {
  return OnElement(L, 2, [](SdlEngine&, Widget& element, const ArgsFromFirst& args) {
    element.SetEnabled(args.Boolean(2));
    return true;
  });
}

int SetEditPassword(lua_State* L) {
  return OnElement(L, 2, [](SdlEngine&, Widget& element, const ArgsFromFirst& args) {
    // Other kinds of element are refused and left unchanged.
    if (element.kind() != GuiKind::kEdit) return false;
    element.SetPassword(args.Boolean(2));
    return true;
  });
}

int SetEditLimit(lua_State* L) {
  return OnElement(L, 2, [](SdlEngine&, Widget& element, const ArgsFromFirst& args) {
    const std::int32_t limit = args.Integer(2);
    // Zero and negative limits are turned away before the cast: -1 as a std::size_t would be the
    // largest possible limit.
    if (element.kind() != GuiKind::kEdit || limit <= 0) return false;
    element.SetLimit(static_cast<std::size_t>(limit));
    return true;
  });
}

int SetFocus(lua_State* L) {
  const ArgsFromFirst args(L, 1);
  SdlEngine* engine = EngineOf(L);
  if (engine == nullptr) return PushBool(L, false);
  engine->gui().SetFocus(args.Integer(1));
  // The answer comes from reading the focus back, so it is false when the GUI did not give the
  // focus to that id.
  return PushBool(L, engine->gui().Focus() == args.Integer(1));
}

int GetFocus(lua_State* L) {
  SdlEngine* engine = EngineOf(L);
  lua_pushinteger(L, engine != nullptr ? engine->gui().Focus() : 0);
  return 1;
}

int DestroyElement(lua_State* L) {
  const ArgsFromFirst args(L, 1);
  SdlEngine* engine = EngineOf(L);
  // Looked up first, so that an id naming no element gives false instead of a destruction reported
  // as done.
  if (ElementArg(engine, args) == nullptr) return PushBool(L, false);
  engine->gui().Destroy(args.Integer(1));
  return PushBool(L, true);
}

// --- the window ---

int ShowWindow(lua_State* L) {
  const ArgsFromFirst args(L, 1);
  SdlEngine* engine = EngineOf(L);
  if (engine == nullptr) return PushBool(L, false);
  // The script's number is the index here: 0 hides, 1 shows, 2 minimizes, 3 restores. The range
  // check below has to grow with this list.
  constexpr WindowCommand kModes[] = {WindowCommand::kHide, WindowCommand::kShow, WindowCommand::kMinimize,
                                      WindowCommand::kRestore};
  const std::int32_t mode = args.Integer(1);
  if (mode < 0 || mode > 3) return PushBool(L, false);
  engine->WindowCommand(kModes[mode]);
  return PushBool(L, true);
}

int SetDragArea(lua_State* L) {
  const ArgsFromFirst args(L, 4);
  SdlEngine* engine = EngineOf(L);
  if (engine == nullptr) return PushBool(L, false);
  CVXRect area = RectArgs(args, 1);
  // An area without width or height, negative sizes included, becomes the one cleared rectangle,
  // so 0, 0, 0, 0 removes the drag area.
  if (area.GetWidth() <= 0 || area.GetHeight() <= 0) area.Clear();
  engine->SetDragArea(area);
  return PushBool(L, true);
}

int GetMousePos(lua_State* L) {
  int x = 0, y = 0;
  if (SdlEngine* engine = EngineOf(L); engine != nullptr) engine->PointerPosition(&x, &y);
  return PushTwo(L, x, y);
}

int GetWindowSize(lua_State* L) {
  SdlEngine* engine = EngineOf(L);
  return engine != nullptr ? PushTwo(L, engine->width(), engine->height()) : PushTwo(L, 0, 0);
}

int GetTime(lua_State* L) {
  SdlEngine* engine = EngineOf(L);
  lua_pushnumber(L, engine != nullptr ? engine->Clock() : 0);
  return 1;
}

// The names scripts see, each with its function; one that is not listed here cannot be called
// through this table. The null pair marks the end, so new entries go before it.
constexpr luaL_Reg kFunctions[] = {
    {"LoadImage", LoadImage},
    {"GetImageSize", GetImageSize},
    {"FreeImage", FreeImage},
    {"DrawImage", DrawImage},
    {"DrawImageRect", DrawImageRect},
    {"FillRect", FillRect},
    {"DrawText", DrawText},
    {"GetTextSize", GetTextSize},
    {"CreateSprite", CreateSprite},
    {"SetSpriteColor", SetSpriteColor},
    {"SetSpriteHotSpot", SetSpriteHotSpot},
    {"DrawSprite", DrawSprite},
    {"FreeSprite", FreeSprite},
    {"CreateButton", CreateButton},
    {"CreateLabel", CreateLabel},
    {"CreateImage", CreateImage},
    {"CreateEdit", CreateEdit},
    {"SetElementText", SetElementText},
    {"GetElementText", GetElementText},
    {"SetElementImage", SetElementImage},
    {"SetElementColor", SetElementColor},
    {"SetElementFont", SetElementFont},
    {"MoveElement", MoveElement},
    {"ShowElement", ShowElement},
    {"EnableElement", EnableElement},
    {"SetEditPassword", SetEditPassword},
    {"SetEditLimit", SetEditLimit},
    {"SetFocus", SetFocus},
    {"GetFocus", GetFocus},
    {"DestroyElement", DestroyElement},
    {"ShowWindow", ShowWindow},
    {"SetDragArea", SetDragArea},
    {"GetMousePos", GetMousePos},
    {"GetWindowSize", GetWindowSize},
    {"GetTime", GetTime},
    {nullptr, nullptr},
};

// The standard libraries scripts need: base (without dofile and loadfile, which read files from disk; its
// coroutine table comes with it), string, table and math. io, os, package and debug stay closed.
void OpenStandardLibraries(lua_State* L) {
  // Puts the stack back on every way out. The value of `io` fetched below is never popped by hand
  // and relies on this, also at the early return.
  const luabind::StackRestore restore(L);
  constexpr lua_CFunction kOpeners[] = {luaopen_base, luaopen_string, luaopen_table, luaopen_math};
  for (lua_CFunction opener : kOpeners) {
    lua_pushcfunction(L, opener);
    // The openers run as Lua calls, and asking for 0 results drops the library tables they return;
    // the globals they set remain.
    lua_call(L, 0, 0);
  }
  // Has to follow the openers, because luaopen_base would put the plain loaders back.
  luarun::ReplaceBaseLoaders(L);  // compiled chunks handed to loadstring and load are checked too
  lua_getglobal(L, "io"); /* a state with io open (hallrun --stdlib) reads files anyway and keeps them */
  if (lua_istable(L, -1)) return;
  for (const char* name : {"dofile", "loadfile"}) {
    lua_pushnil(L);
    lua_setglobal(L, name); /* _G[name] = nil */
  }
}

}  // namespace

// The table is bound to the engine's id and not to its address. That is why EngineOf can answer
// null once the engine is released, and why a Lua state may outlive its engine.
void RegisterEngineFunctions(lua_State* L, SdlEngine& engine) {
  OpenStandardLibraries(L);
  // The GUI event codes come first, so that scripts can name them; every function knows its engine by id.
  luabind::RegisterTable(L, "VXEngine", kFunctions,
                         {
                             {"GUI_CLICKED", kGuiClicked},
                             {"GUI_PRESSED", kGuiPressed},
                             {"GUI_MOUSE_ENTER", kGuiMouseEnter},
                             {"GUI_MOUSE_LEAVE", kGuiMouseLeave},
                             {"GUI_TEXT_CHANGED", kGuiTextChanged},
                             {"GUI_TEXT_ENTER", kGuiTextEnter},
                             {"GUI_FOCUS_GAINED", kGuiFocusGained},
                             {"GUI_FOCUS_LOST", kGuiFocusLost},
                         },
                         engine.scriptId());
  RegisterDrawFunctions(L, engine);
  RegisterTextFunctions(L, engine);
  RegisterInputFunctions(L, engine);
  RegisterWidgetFunctions(L, engine);
}

// Pushes the same number the Create functions return, so a script can compare an event's element
// with the ids it kept.
void PushElementValue(lua_State* L, const GuiElement* element) {
  lua_pushinteger(L, element != nullptr ? element->Id() : 0);
}

}  // namespace vx2d
