/*
 * Translates SDL events into Windows-style messages appended to a TranslatedInput. TranslateEvent
 * switches on the event type, drops events of other windows and leaves keys, buttons and window
 * changes to the helpers above it. The packing functions fold a key's state or a point into one
 * lParam, and their counterparts take it apart again on the receiving side. Nothing is remembered
 * between calls: whatever accumulates does so in the caller's output.
 */
#include "libs/2dengine/input.h"

#include <SDL.h>

#include "platform/text.h"

namespace vx2d {
namespace {

// Both ends are inclusive, and a key is firstKey plus the distance from firstScancode:
// SDL_SCANCODE_C is two past A, so it gives 0x41 + 2 = 0x43.
struct KeyRange {
  int firstScancode;
  int lastScancode;
  std::uint16_t firstKey;
};

// Runs of scancodes whose virtual keys also run on.
constexpr KeyRange kKeyRanges[] = {
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, 0x41},       {SDL_SCANCODE_1, SDL_SCANCODE_9, 0x31},
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, 0x70},    {SDL_SCANCODE_F13, SDL_SCANCODE_F24, 0x7C},
    {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, 0x61},
};

struct KeyPair {
  int scancode;
  std::uint16_t key;
};

// Keys outside the runs. 0 stands here because SDL places it after 9 while its virtual key comes
// before that of 1. Left and right Shift, Control and Alt share one virtual key, as do Return and
// the keypad's Enter; only the scancode in the lParam tells them apart.
constexpr KeyPair kKeys[] = {
    {SDL_SCANCODE_0, 0x30},           {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_ESCAPE, 0x1B},      {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_TAB, 0x09},         {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_MINUS, 0xBD},       {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_BACKSLASH, 0xDC},   {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},  {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_COMMA, 0xBC},       {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},       {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_PAUSE, 0x13},       {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_HOME, 0x24},        {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_DELETE, 0x2E},      {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_PAGEDOWN, 0x22},    {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_LEFT, 0x25},        {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_UP, 0x26},          {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},   {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_MINUS, 0x6D},    {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_ENTER, 0x0D},    {SDL_SCANCODE_KP_0, 0x60},
    {SDL_SCANCODE_KP_PERIOD, 0x6E},   {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_LCTRL, 0x11},       {SDL_SCANCODE_RCTRL, 0x11},
    {SDL_SCANCODE_LSHIFT, 0x10},      {SDL_SCANCODE_RSHIFT, 0x10},
    {SDL_SCANCODE_LALT, 0x12},        {SDL_SCANCODE_RALT, 0x12},
    {SDL_SCANCODE_LGUI, 0x5B},        {SDL_SCANCODE_RGUI, 0x5C},
};

void Add(TranslatedInput& out, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  out.messages.push_back({message, wParam, lParam});
}

void AddPointer(TranslatedInput& out, std::uint32_t message, int x, int y) {
  Add(out, message, 0, PackPoint(x, y));
}

// Relies on each button's messages being numbered in the order down, up, double click, so the up
// is first + 1 and the double click first + 2. Other buttons give 0, which the caller drops.
std::uint32_t ButtonMessage(std::uint8_t button, bool down, bool doubleClick) {
  std::uint32_t first = 0;
  switch (button) {
    case SDL_BUTTON_LEFT:
      first = kMouseLeftDown;
      break;
    case SDL_BUTTON_RIGHT:
      first = kMouseRightDown;
      break;
    case SDL_BUTTON_MIDDLE:
      first = kMouseMiddleDown;
      break;
    default:
      return 0;
  }
  if (!down) return first + 1;
  return doubleClick ? first + 2 : first;
}

// A scancode without a virtual key makes no message. The modifiers come from the event itself, not
// from earlier key messages. SDL's repeat flag is not looked at, so a held key makes a further
// key-down for every repeat event.
void AddKey(TranslatedInput& out, const SDL_KeyboardEvent& key) {
  const std::uint16_t virtualKey = VirtualKeyOf(key.keysym.scancode);
  if (virtualKey == 0) return;
  const bool down = key.state == SDL_PRESSED;
  EngineEvent::Key bytes{};
  bytes.position = static_cast<std::uint16_t>(key.keysym.scancode);
  bytes.keyCode = virtualKey;
  bytes.pressed = down ? 1 : 0;
  bytes.shift = (key.keysym.mod & KMOD_SHIFT) != 0;
  bytes.control = (key.keysym.mod & KMOD_CTRL) != 0;
  bytes.alt = (key.keysym.mod & KMOD_ALT) != 0;
  Add(out, down ? kWmKeyDown : kWmKeyUp, virtualKey, PackKey(bytes));
}

// Activation and visibility travel in wParam as 1 or 0; InputState releases everything held when
// it sees an activation of 0. The size messages tell only the kind of change, with lParam left 0.
void AddWindowEvent(TranslatedInput& out, const SDL_WindowEvent& window) {
  switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Add(out, kWmClose, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Add(out, kWmActivate, 1, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Add(out, kWmActivate, 0, 0);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      Add(out, kWmSize, kSizeMinimized, 0);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      Add(out, kWmSize, kSizeMaximized, 0);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      Add(out, kWmSize, kSizeRestored, 0);
      break;
    case SDL_WINDOWEVENT_MOVED:
      Add(out, kWmMove, 0, PackPoint(window.data1, window.data2));
      break;
    case SDL_WINDOWEVENT_SHOWN:
      Add(out, kWmShowWindow, 1, 0);
      break;
    case SDL_WINDOWEVENT_HIDDEN:
      Add(out, kWmShowWindow, 0, 0);
      break;
    case SDL_WINDOWEVENT_LEAVE:
      // The pointer left the window: elements under it lose their hover.
      Add(out, kWmMouseLeave, 0, 0);
      break;
    default:
      break;
  }
}

}  // namespace

std::uint16_t VirtualKeyOf(int scancode) {
  for (const KeyRange& range : kKeyRanges) {
    if (scancode >= range.firstScancode && scancode <= range.lastScancode) {
      return static_cast<std::uint16_t>(range.firstKey + (scancode - range.firstScancode));
    }
  }
  for (const KeyPair& pair : kKeys) {
    if (pair.scancode == scancode) return pair.key;
  }
  return 0;
}

// keyCode is left out because it travels in wParam. Control and alt lie above bit 31, so this
// needs a 64-bit intptr_t. Position 4, pressed, with shift gives 0x01010004.
std::intptr_t PackKey(const EngineEvent::Key& key) {
  const std::uint64_t packed = std::uint64_t{key.position} | (std::uint64_t{key.pressed} << 16) |
                               (std::uint64_t{key.shift} << 24) | (std::uint64_t{key.control} << 32) |
                               (std::uint64_t{key.alt} << 40);
  return static_cast<std::intptr_t>(packed);
}

// The casts to 8 bits cut off the fields above each byte, so only position needs a mask.
EngineEvent::Key UnpackKey(std::uint16_t virtualKey, std::intptr_t lParam) {
  const auto packed = static_cast<std::uint64_t>(lParam);
  EngineEvent::Key key{};
  key.position = static_cast<std::uint16_t>(packed & 0xFFFF);
  key.keyCode = virtualKey;
  key.pressed = static_cast<std::uint8_t>(packed >> 16);
  key.shift = static_cast<std::uint8_t>(packed >> 24);
  key.control = static_cast<std::uint8_t>(packed >> 32);
  key.alt = static_cast<std::uint8_t>(packed >> 40);
  return key;
}

// Masking before the shift keeps a negative x from spilling its sign bits over y: (-1, 2) becomes
// 0x0002FFFF. Coordinates outside -32768 to 32767 wrap.
std::intptr_t PackPoint(int x, int y) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(x) & 0xFFFF) |
                                    ((static_cast<std::uint32_t>(y) & 0xFFFF) << 16));
}

// The cast through int16_t brings the sign back: 0xFFFF reads as -1, a point left of the window.
int PointX(std::intptr_t lParam) {
  return static_cast<std::int16_t>(lParam & 0xFFFF);
}
int PointY(std::intptr_t lParam) {
  return static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
}

// Appends to out and never resets it, so compositionChanged stays set until the caller clears it.
void TranslateEvent(const SDL_Event& event, std::uint32_t windowId, TranslatedInput& out) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.windowID == windowId) AddWindowEvent(out, event.window);
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.windowID == windowId) AddPointer(out, kMouseMove, event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.windowID != windowId) break;
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      // Only the second press of a series counts as a double click; a third is a plain down again,
      // and a release is an up whatever its click count.
      const std::uint32_t message =
          ButtonMessage(event.button.button, down, down && event.button.clicks == 2);
      if (message != 0) AddPointer(out, message, event.button.x, event.button.y);
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.windowID != windowId) break;
      // SDL reports a flipped wheel with the opposite sign. A purely horizontal turn has y 0 and
      // makes no message.
      int turn = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) turn = -turn;
      if (turn == 0) break;
      // 120 units make a notch. Widening through intptr_t keeps the sign, and the turn fills the
      // whole wParam: one notch towards the user is -120, which InputState reads back with the
      // reverse cast.
      Add(out, kMouseWheel, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(turn * 120)),
          PackPoint(event.wheel.mouseX, event.wheel.mouseY));
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (event.key.windowID == windowId) AddKey(out, event.key);
      break;
    case SDL_TEXTINPUT: {
      if (event.text.windowID != windowId) break;
      // Committed text ends the composition, so the emptied string is announced before the
      // characters arrive. Each UTF-16 unit is its own message, so a character beyond U+FFFF takes
      // two.
      out.compositionChanged = true;
      out.composition.clear();
      Add(out, kWmImeComposition, 0, 0);
      for (char16_t unit : platform::Utf8ToWide(event.text.text)) Add(out, kWmChar, unit, 1);
      break;
    }
    case SDL_TEXTEDITING:
      if (event.edit.windowID != windowId) break;
      out.compositionChanged = true;
      // The message carries no text; its receiver has to take the string from out.composition.
      out.composition = platform::Utf8ToWide(event.edit.text);
      Add(out, kWmImeComposition, 0, 0);
      break;
    case SDL_TEXTEDITING_EXT:
      if (event.editExt.windowID == windowId && event.editExt.text != nullptr) {
        out.compositionChanged = true;
        out.composition = platform::Utf8ToWide(event.editExt.text);
        Add(out, kWmImeComposition, 0, 0);
      }
      // SDL allocates this text for the receiver to free, so it is released for other windows'
      // events too. The event must not be translated a second time.
      SDL_free(event.editExt.text);
      break;
    default:
      break;
  }
}

}  // namespace vx2d
