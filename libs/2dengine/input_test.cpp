/*
 * Checks how SDL input and window events become the engine's window messages. The tests fill an
 * SDL_Event by hand, run it through the translation and compare message, wParam and lParam,
 * unpacking lParam with UnpackKey, PointX and PointY. Window id 7 plays the engine's own window,
 * so an event has to carry it to produce messages.
 */
#include "libs/2dengine/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using vx2d::TranslatedInput;
using vx2d::WindowMessage;

TEST(InputTest, ScancodesBecomeVirtualKeys) {
  struct Case {
    SDL_Scancode scancode;
    std::uint16_t key;
  };
  // Several scancodes may share one virtual key: Return and keypad Enter both give 0x0D. A key
  // without a mapping, such as Mute here, gives 0.
  const Case cases[] = {
      {SDL_SCANCODE_A, 0x41},         {SDL_SCANCODE_Z, 0x5A},      {SDL_SCANCODE_1, 0x31},
      {SDL_SCANCODE_0, 0x30},         {SDL_SCANCODE_F1, 0x70},     {SDL_SCANCODE_F12, 0x7B},
      {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_KP_ENTER, 0x0D},
      {SDL_SCANCODE_LEFT, 0x25},      {SDL_SCANCODE_KP_0, 0x60},   {SDL_SCANCODE_KP_9, 0x69},
      {SDL_SCANCODE_ESCAPE, 0x1B},    {SDL_SCANCODE_RSHIFT, 0x10}, {SDL_SCANCODE_MUTE, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(vx2d::VirtualKeyOf(c.scancode), c.key) << c.scancode;
}

TEST(InputTest, KeyAndPointPackingRoundTrips) {
  // 0xBEEF has its top bit set, so a position that was sign-extended while packing would not come
  // back equal. Shift alone is 0, which shows up a mix-up with a neighbouring flag.
  const EngineEvent::Key key{0xBEEF, 44, 1, 0, 1, 1};
  const EngineEvent::Key back = vx2d::UnpackKey(44, vx2d::PackKey(key));
  EXPECT_EQ(back.position, 0xBEEF);
  EXPECT_EQ(back.keyCode, 44);
  EXPECT_EQ(back.pressed, 1);
  EXPECT_EQ(back.shift, 0);
  EXPECT_EQ(back.control, 1);
  EXPECT_EQ(back.alt, 1);
  // Positions outside the window (a captured drag) keep their sign.
  const std::intptr_t point = vx2d::PackPoint(-5, 700);
  EXPECT_EQ(vx2d::PointX(point), -5);
  EXPECT_EQ(vx2d::PointY(point), 700);
}

// Starts from an empty TranslatedInput each time and returns only its messages; the composition
// fields are dropped, so the text test calls TranslateEvent itself.
std::vector<WindowMessage> Translate(const SDL_Event& event, std::uint32_t windowId = 7) {
  TranslatedInput out;
  vx2d::TranslateEvent(event, windowId, out);
  return out.messages;
}

TEST(InputTest, SdlEventsBecomeWindowMessages) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = 7;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = SDL_SCANCODE_PRINTSCREEN;
  event.key.keysym.mod = KMOD_LSHIFT;
  auto messages = Translate(event);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, vx2d::kWmKeyDown);
  EXPECT_EQ(messages[0].wParam, 44u);
  const EngineEvent::Key key = vx2d::UnpackKey(44, messages[0].lParam);
  EXPECT_EQ(key.pressed, 1);
  EXPECT_EQ(key.shift, 1);
  EXPECT_EQ(key.control, 0);

  // The event is reused: scancode and modifiers stay as they were for the press.
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  messages = Translate(event);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, vx2d::kWmKeyUp);
  EXPECT_EQ(vx2d::UnpackKey(44, messages[0].lParam).pressed, 0);
  EXPECT_TRUE(Translate(event, 8).empty());  // another window's key

  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  // Values follow the member order of SDL_MouseButtonEvent: type, timestamp, window, mouse,
  // button, state, clicks, padding, x, y. The click count of 2 is what asks for a double click.
  button.button = {SDL_MOUSEBUTTONDOWN, 0, 7, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 2, 0, 30, 40};
  messages = Translate(button);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, static_cast<std::uint32_t>(kMouseLeftDoubleClick));
  EXPECT_EQ(vx2d::PointX(messages[0].lParam), 30);
  EXPECT_EQ(vx2d::PointY(messages[0].lParam), 40);
  button.type = SDL_MOUSEBUTTONUP;
  button.button.button = SDL_BUTTON_RIGHT;
  button.button.clicks = 1;
  messages = Translate(button);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, static_cast<std::uint32_t>(kMouseRightUp));

  SDL_Event window{};
  window.type = SDL_WINDOWEVENT;
  window.window.windowID = 7;
  struct Case {
    SDL_WindowEventID id;
    std::uint32_t message;
    std::uintptr_t wParam;
  };
  // Focus gained and lost share one message, as do minimized and restored, so only wParam tells
  // them apart.
  const Case cases[] = {
      {SDL_WINDOWEVENT_CLOSE, vx2d::kWmClose, 0},
      {SDL_WINDOWEVENT_FOCUS_GAINED, vx2d::kWmActivate, 1},
      {SDL_WINDOWEVENT_FOCUS_LOST, vx2d::kWmActivate, 0},
      {SDL_WINDOWEVENT_MINIMIZED, vx2d::kWmSize, vx2d::kSizeMinimized},
      {SDL_WINDOWEVENT_RESTORED, vx2d::kWmSize, vx2d::kSizeRestored},
      {SDL_WINDOWEVENT_MOVED, vx2d::kWmMove, 0},
      {SDL_WINDOWEVENT_LEAVE, vx2d::kWmMouseLeave, 0},
  };
  for (const Case& c : cases) {
    window.window.event = c.id;
    messages = Translate(window);
    ASSERT_EQ(messages.size(), 1u) << int(c.id);
    EXPECT_EQ(messages[0].message, c.message) << int(c.id);
    EXPECT_EQ(messages[0].wParam, c.wParam) << int(c.id);
  }
}

TEST(InputTest, CommittedTextEndsTheCompositionAndArrivesAsUtf16Units) {
  SDL_Event event{};
  event.type = SDL_TEXTEDITING;
  event.edit.windowID = 7;
  std::strcpy(event.edit.text, "zhong");
  TranslatedInput editing;
  vx2d::TranslateEvent(event, 7, editing);
  EXPECT_TRUE(editing.compositionChanged);
  EXPECT_EQ(editing.composition, u"zhong");

  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = 7;
  std::strcpy(text.text.text, "中\U0001F600");
  TranslatedInput committed;
  vx2d::TranslateEvent(text, 7, committed);
  EXPECT_TRUE(committed.compositionChanged);
  // Committing clears the composition and still reports a change, so that the unfinished text can
  // be taken off the screen.
  EXPECT_TRUE(committed.composition.empty());
  // One composition message, then one message per UTF-16 unit. The first character needs one unit;
  // U+1F600 needs two: 0x1F600 - 0x10000 = 0xF600, whose upper bits 0x3D give 0xD83D and lower ten
  // bits 0x200 give 0xDE00.
  ASSERT_EQ(committed.messages.size(), 4u);
  EXPECT_EQ(committed.messages[0].message, vx2d::kWmImeComposition);
  EXPECT_EQ(committed.messages[1].wParam, u'中');
  EXPECT_EQ(committed.messages[2].wParam, 0xD83Du);
  EXPECT_EQ(committed.messages[3].wParam, 0xDE00u);
}

}  // namespace
