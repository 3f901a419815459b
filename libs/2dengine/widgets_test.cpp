// VXEngine's widgets, text and input state driven through the engine's window messages and SDL's input
// method events, on the dummy driver; and a lobby-like frame kept as a screenshot to look at.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>

#include "libs/2dengine/test_engine.h"
#include "libs/2dengine/fonts.h"
#include "libs/2dengine/log_manager.h"
#include "platform/text.h"

namespace {

using namespace engine_testing;

// Adds helpers for text, input method, key and wheel input to the engine fixture. Input goes in as
// messages or SDL events, and results are read back through script calls, the receiver's events or
// the log.
class WidgetsTest : public EngineTest {
 protected:
  // The base class comes first because it creates the engine whose log file is named here; Log
  // reads that same name from the test's folder.
  void SetUp() override {
    EngineTest::SetUp();
    engine->SetText(kTextLogFile, u"log.txt");
  }
  // Evaluates a Lua expression and returns it as UTF-8. A script error gives "?" and a value
  // without a text form gives "nil", so a failed comparison shows which of them happened.
  std::string Text(const char* expression) {
    const std::string chunk = std::string("return ") + expression;
    if (luaL_dostring(L, chunk.c_str()) != 0) return "?";
    std::string value = lua_tostring(L, -1) != nullptr ? platform::AnsiToUtf8(lua_tostring(L, -1)) : "nil";
    lua_pop(L, 1);
    return value;
  }
  // Sets a Lua global from UTF-8. Scripts hold their strings in the ANSI code page, so Chinese
  // text is converted here instead of being written into the chunk.
  void Global(const char* name, std::string_view utf8) {
    const std::string ansi = platform::Utf8ToAnsi(utf8);
    lua_pushlstring(L, ansi.data(), ansi.size());
    lua_setglobal(L, name);
  }
  // Finds the engine's window by trying ids upwards from 1, since SDL events must name a window.
  // Returns 0 when none exists.
  std::uint32_t WindowId() {
    for (std::uint32_t id = 1; id < 10000; ++id) {
      if (SDL_GetWindowFromID(id) != nullptr) return id;
    }
    return 0;
  }
  // The input method's events as SDL gives them, through the engine's pump.
  void Ime(Uint32 type, const char* utf8) {
    // Composition text and committed text use different members of the SDL event union, so the
    // type decides which one is filled. The bounded copy cuts text that is too long for the
    // event's fixed buffer.
    SDL_Event event{};
    event.type = type;
    if (type == SDL_TEXTEDITING) {
      event.edit.windowID = WindowId();
      SDL_strlcpy(event.edit.text, utf8, sizeof event.edit.text);
      event.edit.start = 0;
      event.edit.length = 0;
    } else {
      event.text.windowID = WindowId();
      SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
    }
    // Pumping at once makes the call synchronous: the engine has handled the event before the next
    // check.
    SDL_PushEvent(&event);
    engine->PumpEvents();
  }
  bool KeyWith(std::uint16_t virtualKey, bool shift, bool control) {
    EngineEvent::Key key{};
    key.keyCode = virtualKey;
    key.pressed = 1;
    key.shift = shift ? 1 : 0;
    key.control = control ? 1 : 0;
    return Message(vx2d::kWmKeyDown, virtualKey, vx2d::PackKey(key));
  }
  bool Wheel(int x, int y, int turn) {
    // The cast through the signed pointer-sized type keeps the sign, so a turn of -120 arrives as
    // -120 after the engine casts it back.
    return Message(kMouseWheel, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(turn)),
                   vx2d::PackPoint(x, y));
  }
  // Counts the GUI events with this code since the receiver's list was last cleared.
  int GuiEvents(int code) const {
    int count = 0;
    for (const auto& event : receiver.events)
      count += event.type == kEngineEventGui && event.code == code ? 1 : 0;
    return count;
  }
  // Detaches the log from its file before reading it, so later messages no longer reach that file.
  // Call it once, after the last action that should be logged.
  std::string Log() {
    CVXLogManager::GetSingletonPtr()->SetFile({});
    return platform::testing::TempFolder::Read(folder.path() / "log.txt");
  }
};

TEST_F(WidgetsTest, TypingThroughTheInputMethodFillsATextBoxWithLinesAndSelection) {
  Run("box = VXEngine.CreateTextBox(0, 0, 64, 48, 12)");
  // A press and release inside the box gives it the focus, which the input method events below
  // depend on.
  Pointer(kMouseLeftDown, 5, 5);
  Pointer(kMouseLeftUp, 5, 5);
  ASSERT_EQ(Number("VXEngine.GetFocus()"), Number("box"));
  // Text still being composed is held apart from the element's text; the commit below ends the
  // composition and inserts the final characters.
  Ime(SDL_TEXTEDITING, "ni");
  EXPECT_EQ(engine->Composition(), u"ni");
  Frame();  // a composition draws at the caret
  Ime(SDL_TEXTINPUT, "你好");
  EXPECT_TRUE(engine->Composition().empty());
  EXPECT_TRUE(KeyWith(0x0D, false, false));  // Return: a line break in a text box
  Ime(SDL_TEXTINPUT, "ab");
  EXPECT_EQ(Text("VXEngine.GetElementText(box)"), "你好\nab");
  // The text is five units long: two Chinese characters, the line break, then "ab". Shift+Left
  // moves the caret from 5 to 4, which selects the "b".
  EXPECT_TRUE(KeyWith(0x25, true, false));  // Shift+Left
  Run("s, e = VXEngine.GetSelection(box)");
  EXPECT_EQ(Number("s"), 4);
  EXPECT_EQ(Number("e"), 5);
  Ime(SDL_TEXTINPUT, "中");  // replaces the selection
  EXPECT_EQ(Text("VXEngine.GetElementText(box)"), "你好\na中");
  // Positions 0 to 2 cover the two Chinese characters and stop before the line break, so the break
  // remains after Delete.
  Run("VXEngine.SetSelection(box, 0, 2)");
  EXPECT_TRUE(KeyWith(0x2E, false, false));  // Delete takes the selection
  EXPECT_EQ(Text("VXEngine.GetElementText(box)"), "\na中");
  // Three commits, the line break and the deletion make five edits; the check asks for at least
  // four.
  EXPECT_GE(GuiEvents(kGuiTextChanged), 4);
  EXPECT_EQ(GuiEvents(kGuiTextEnter), 0);
  EXPECT_TRUE(KeyWith(0x0D, false, true));  // Ctrl+Return is the enter event
  EXPECT_EQ(GuiEvents(kGuiTextEnter), 1);
}

TEST_F(WidgetsTest, ListsTakeTheWheelAndPressesAndTheEngineKeepsInputState) {
  // Far more rows than the 48 pixel height can show, so the wheel has room to scroll.
  Run("list = VXEngine.CreateList(0, 0, 40, 48, 12) for i = 1, 10000 do VXEngine.AddItem(list, 'row ' .. i) "
      "end");
  EXPECT_EQ(Number("VXEngine.GetItemCount(list)"), 10000);
  receiver.events.clear();
  // One notch is 120, and a negative turn scrolls down: three rows on from row 1 puts row 4 on
  // top.
  EXPECT_TRUE(Wheel(10, 10, -120));  // the list takes it: three rows down
  EXPECT_EQ(Number("VXEngine.GetListTop(list)"), 4);
  for (const auto& event : receiver.events)
    EXPECT_NE(event.type, kEngineEventMouse) << "the list took the wheel";
  // The press at y 2 lands in the topmost visible row, which is row 4 after the scroll. Selecting
  // row 1 here would mean that the offset was ignored.
  Pointer(kMouseLeftDown, 10, 2);
  Pointer(kMouseLeftUp, 10, 2);
  EXPECT_EQ(Number("VXEngine.GetElementValue(list)"), 4);
  EXPECT_EQ(Text("VXEngine.GetItemText(list, VXEngine.GetElementValue(list))"), "row 4");
  EXPECT_EQ(GuiEvents(kGuiValueChanged), 1);
  Frame();
  // GetWheel adds up every turn, taken by a list or, outside every element, also given to the scripts.
  EXPECT_EQ(Number("VXEngine.GetWheel()"), -1);
  EXPECT_FALSE(Wheel(60, 10, 240) && receiver.events.empty());
  // A turn of 240 is two notches. Reading the total also resets it, so the next call gives 0.
  EXPECT_EQ(Number("VXEngine.GetWheel()"), 2);
  EXPECT_EQ(Number("VXEngine.GetWheel()"), 0);
  Key(vx2d::kWmKeyDown, 0x41);
  Pointer(kMouseRightDown, 60, 40);
  // Number reads a numeric result, so the Lua condition is turned into 1 or 0. Mouse button 2 is
  // the right one, pressed outside the list, and button 1 was released earlier.
  EXPECT_EQ(Number("(VXEngine.IsKeyDown(0x41) and VXEngine.IsMouseDown(2) and not VXEngine.IsMouseDown(1)) "
                   "and 1 or 0"),
            1);
  Key(vx2d::kWmKeyUp, 0x41);
  EXPECT_EQ(Number("VXEngine.IsKeyDown(0x41) and 1 or 0"), 0);
  Message(vx2d::kWmActivate, 0, 0);  // the focus went elsewhere: nothing is held any more
  EXPECT_EQ(Number("VXEngine.IsMouseDown(2) and 1 or 0"), 0);
}

TEST_F(WidgetsTest, ElementsAnswerTheirRectangleZOrderAndGroup) {
  // Both buttons cover the same rectangle and `b` is created last, so only the z value of 3 can
  // make `a` the one that takes the click.
  Run(R"(a = VXEngine.CreateButton(0, 0, 30, 30, 'a') b = VXEngine.CreateButton(0, 0, 30, 30, 'b')
         VXEngine.SetElementZ(a, 3) VXEngine.SetElementGroup(a, 9) VXEngine.SetElementGroup(b, 9)
         x, y, w, h = VXEngine.GetElementRect(b))");
  // Packs the four results into one number: 0 + 0 + 30 * 100 + 30 * 10000 = 303000.
  EXPECT_EQ(Number("x + y * 10 + w * 100 + h * 10000"), 0 + 0 + 3000 + 300000);
  Pointer(kMouseLeftDown, 5, 5);
  Pointer(kMouseLeftUp, 5, 5);
  ASSERT_FALSE(receiver.events.empty());
  EXPECT_EQ(receiver.events.back().sender, Number("a"));
  // Both buttons are in group 9, so two elements are reached, and the press below falls through to
  // the scripts as a plain mouse event.
  EXPECT_EQ(Number("VXEngine.ShowGroup(9, false)"), 2);
  receiver.events.clear();
  Pointer(kMouseLeftDown, 5, 5);
  ASSERT_FALSE(receiver.events.empty());
  EXPECT_EQ(receiver.events.back().type, kEngineEventMouse);  // nothing left to take it
}

TEST_F(WidgetsTest, BadArgumentsFailWithALogLine) {
  // `gone` keeps the id of a destroyed list, which gives the cases an id that was once valid.
  Run("list = VXEngine.CreateList(0, 0, 40, 40, 12) button = VXEngine.CreateButton(0, 0, 4, 4, 'x') "
      "gone = VXEngine.CreateList(0, 0, 4, 4, 12) VXEngine.DestroyElement(gone)");
  // `failure` is a Lua literal for the value the call must return, and `logged` is a part of the
  // log that must appear.
  struct Case {
    const char* call;
    const char* failure;
    const char* logged;
  };
  // In Lua 1/0 is infinity and 0/0 is not a number, so these rows cover numbers that have the
  // right type but no usable value. The list stays empty throughout, so item 3 and item 5 do not
  // exist.
  const Case cases[] = {
      {"VXEngine.AddItem(gone, 'x')", "0", "VXEngine.AddItem: no element"},
      {"VXEngine.AddItem(button, 'x')", "0", "VXEngine.AddItem: the element is not a list or combo box"},
      {"VXEngine.AddItem(list, nil)", "0", "VXEngine.AddItem: argument 2 is not a text"},
      {"VXEngine.GetItemText(list, 5)", "''", "VXEngine.GetItemText: no such item"},
      {"VXEngine.SetElementValue(list, 1/0)", "false",
       "VXEngine.SetElementValue: argument 2 is not a finite number"},
      {"VXEngine.SetElementValue(list, 3)", "false", "VXEngine.SetElementValue: no such item"},
      {"VXEngine.CreateList(0/0, 0, 1, 1, 12)", "nil",
       "VXEngine.CreateList: argument 1 is not a finite number"},
      {"VXEngine.SetScrollRange(list, 10, 1)", "false",
       "VXEngine.SetScrollRange: the element is not a scroll bar"},
      {"VXEngine.GetSelection(list)", "0", "VXEngine.GetSelection: the element is not an edit"},
      {"VXEngine.SetElementZ({}, 1)", "false", "VXEngine.SetElementZ: argument 1 is not a number"},
      {"VXEngine.LoadFont(nil, 12, false)", "nil", "VXEngine.LoadFont: argument 1 is not a text"},
      {"VXEngine.LoadFont('', 1e300, false)", "nil", "VXEngine.LoadFont: font sizes are 6 to 128 pixels"},
      {"VXEngine.DrawTextBox(4242, 'x', 0, 0, 10, 0, 0xFFFFFFFF)", "0", "VXEngine.DrawTextBox: no font 4242"},
      {"VXEngine.MeasureText(nil, 'x')", "0", "VXEngine.MeasureText: argument 1 is not a number"},
      {"VXEngine.IsKeyDown(300)", "false", "VXEngine.IsKeyDown: virtual keys are 0 to 255"},
      {"VXEngine.IsMouseDown(0/0)", "false", "VXEngine.IsMouseDown: argument 1 is not a finite number"},
      {"VXEngine.SetCursor('missing.png', 0, 0)", "false", "VXEngine.SetCursor: the image cannot be read"},
      {"VXEngine.SetSystemCursor(99)", "false", "VXEngine.SetSystemCursor: no such cursor"},
  };
  for (const Case& each : cases) {
    Run((std::string("result = ") + each.call).c_str());
    // The comparison is made in Lua, where nil, false, 0 and '' all differ, so a call that fails
    // with the wrong kind of value is caught.
    EXPECT_EQ(Number((std::string("result == ") + each.failure + " and 1 or 0").c_str()), 1) << each.call;
  }
  // The count of 1 shows that none of the failed calls added an item and that the list still works
  // after them.
  Run("fine = VXEngine.AddItem(list, 'still works')");
  EXPECT_EQ(Number("fine"), 1);
  // Read once, after all the calls, because Log detaches the file.
  const std::string log = Log();
  for (const Case& each : cases)
    EXPECT_NE(log.find(each.logged), std::string::npos) << each.logged << "\n" << log;
}

class LobbyScreenshotTest : public WidgetsTest {
 protected:
  // The size is set in the constructor because gtest runs it before SetUp, where the engine is
  // created.
  LobbyScreenshotTest() {
    width = 480;
    height = 320;
  }
  void Save(const vx2d::CapturedImage& image, const char* name) {
    // The surface borrows the image's pixels without copying them, so the image must outlive it.
    // SDL takes a non-const pointer, hence the cast; saving only reads. Each row is width * 4
    // bytes, one 32-bit ARGB value per pixel.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(image.pixels.data()), image.width,
                                           image.height, 32, image.width * 4, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    const std::string path = std::string(VX_BINARY_DIR) + "/libs/2dengine/" + name;
    EXPECT_EQ(IMG_SavePNG(surface, path.c_str()), 0) << path;
    // Frees only the surface, because the pixels still belong to the image.
    SDL_FreeSurface(surface);
  }
};

// A frame with every widget and text form, kept as build/libs/2dengine/engine_lobby.png.
TEST_F(LobbyScreenshotTest, ALobbyFrameDrawsEveryWidgetAndTextForm) {
  // Without a font there would be no text to draw, so the test is skipped instead of failing on
  // such a machine.
  if (vx2d::FindFontFile().empty()) GTEST_SKIP() << "no font installed";
  // The Chinese texts are passed in as globals, converted by Global, and the script below uses
  // them by name.
  Global("chat",
         "【系统】欢迎来到游戏大厅！Welcome to the hall, 祝您玩得开心。房间 12 已满，请选择其他房间。");
  Global("title", "游戏大厅 · 房间列表");
  Global("check", "只看空房间");
  Global("rowText", "房间");
  Run(R"(
    font = VXEngine.LoadFont('宋体', 14, false)
    bold = VXEngine.LoadFont('宋体', 18, true)
    list = VXEngine.CreateList(10, 40, 200, 150, 12)
    for i = 1, 10000 do VXEngine.AddItem(list, rowText .. ' ' .. i .. ' (' .. (i % 4) .. '/4)') end
    VXEngine.SetElementValue(list, 3)
    box = VXEngine.CreateCheckBox(10, 200, 150, 20, check)
    VXEngine.SetElementValue(box, 1)
    combo = VXEngine.CreateCombo(230, 40, 120, 22, 12)
    VXEngine.AddItem(combo, 'Room A') VXEngine.AddItem(combo, 'Room B') VXEngine.SetElementValue(combo, 2)
    bar = VXEngine.CreateScrollBar(460, 40, 12, 150) VXEngine.SetScrollRange(bar, 100, 20) VXEngine.SetElementValue(bar, 40)
    edit = VXEngine.CreateTextBox(230, 230, 230, 70, 12)
    VXEngine.SetElementText(edit, 'first line\nsecond line')
    VXEngine.SetFocus(edit) VXEngine.SetSelection(edit, 0, 5)
    function begin_render()
      VXEngine.FillRect(0, 0, 480, 320, VXEngine.RGB(32, 48, 64))
      VXEngine.DrawTextBox(bold, title, 0, 8, 480, VXEngine.ALIGN_CENTER, VXEngine.Opaque(0xFFE080))
      VXEngine.FillRect(230, 75, 220, 140, VXEngine.RGB(20, 30, 40))
      VXEngine.PushClip(230, 75, 220, 140)
      VXEngine.DrawTextBox(font, chat, 236, 80, 208, VXEngine.ALIGN_LEFT, VXEngine.RGB(255, 255, 255))
      VXEngine.PopClip()
      VXEngine.DrawRect(230, 75, 220, 140, VXEngine.RGB(120, 160, 200), 1)
      VXEngine.PushTransform() VXEngine.Translate(60, 270) VXEngine.Rotate(0.3)
      VXEngine.FillRect(-30, -10, 60, 20, VXEngine.RGBA(255, 120, 0, 200))
      VXEngine.PopTransform()
      VXEngine.SetBlendMode(VXEngine.BLEND_ADD)
      VXEngine.FillCircle(160, 270, 25, VXEngine.RGBA(0, 120, 255, 160))
      VXEngine.FillCircle(180, 270, 25, VXEngine.RGBA(255, 60, 0, 160))
      VXEngine.SetBlendMode(VXEngine.BLEND_ALPHA)
      VXEngine.DrawLine(10, 225, 210, 225, VXEngine.RGB(200, 200, 200), 1)
    end)");
  const auto image = Frame();
  ASSERT_NE(image, nullptr);
  // A corner pixel outside all the widgets must show the background, RGB(32, 48, 64), which is
  // 0x203040.
  EXPECT_EQ(Rgb(image->At(475, 5)), 0x203040u);
  Save(*image, "engine_lobby.png");
  int tick = 0;  // the checked box shows its tick: dark pixels inside the white box at (10, 202)
  for (int y = 204; y < 216; ++y) {
    // Rgb values are compared as whole numbers, so red, the highest byte, decides first: any pixel
    // with red below 0x60 counts as dark.
    for (int x = 12; x < 24; ++x) tick += Rgb(image->At(x, y)) < 0x606060 ? 1 : 0;
  }
  EXPECT_GT(tick, 6);
}

// The script runner's error panel over a frame, kept as build/libs/2dengine/engine_script_error.png.
TEST_F(LobbyScreenshotTest, AScriptErrorShowsOverTheFrameUntilCleared) {
  if (vx2d::FindFontFile().empty()) GTEST_SKIP() << "no font installed";
  Run("function begin_render() VXEngine.FillRect(0, 0, 480, 320, 0xFF203040) end");
  // The message mixes line breaks, a tab and Chinese text, so the panel has to lay out several
  // lines.
  engine->ShowScriptError(
      u"Hall\\Script\\main.lua:12: attempt to call global 'broken' (a nil value)\n"
      u"stack traceback:\n\tHall\\Script\\main.lua:12: in function 'inner'\n\t脚本错误");
  auto image = Frame();
  // The middle of the frame keeps its own colour, which shows that the panel covers only the lower
  // part.
  EXPECT_EQ(Rgb(image->At(240, 100)), 0x203040u);
  // Takes the red byte alone: the frame has 0x20 there, so a value above 0x60 can only come from
  // the panel.
  EXPECT_GT((image->At(2, 315) >> 16) & 0xFF, 0x60u);  // the dark red panel at the bottom
  Save(*image, "engine_script_error.png");
  // An empty text removes the panel, and the same pixel shows the frame's colour again in the next
  // frame.
  engine->ShowScriptError(u"");
  EXPECT_EQ(Rgb(Frame()->At(2, 315)), 0x203040u);
}

}  // namespace
