// Events from the engine to its receiver (the hall's script window): GUI, mouse and key events.
#pragma once

#include <cstdint>

namespace vx2d {

// A GUI element of the engine, as a receiver sees it in a GUI event. Its value in scripts is its id
// (vx2d::PushElementValue in engine_lua.h).
class GuiElement {
 public:
  virtual ~GuiElement() = default;
  virtual std::int32_t Id() const = 0;
};

}  // namespace vx2d

enum EngineEventType : std::int32_t {
  kEngineEventGui = 0,
  kEngineEventMouse = 1,
  kEngineEventKey = 2,
};

// GUI event codes (EngineEvent::gui.code).
enum GuiEventCode : std::int32_t {
  kGuiClicked = 1,      // pressed and released inside the element
  kGuiPressed = 2,      // left button went down on it
  kGuiMouseEnter = 3,   // the pointer came over it
  kGuiMouseLeave = 4,   // the pointer left it
  kGuiTextChanged = 5,  // a text edit's text changed (typing, IME commit, paste, SendText)
  kGuiTextEnter = 6,    // Return in a text edit
  kGuiFocusGained = 7,  // a text edit took the keyboard
  kGuiFocusLost = 8,
  kGuiValueChanged = 9,  // a check box toggled, a list or combo box selected, a scroll bar moved
};

// Mouse event codes (EngineEvent::mouse.code) are the window message numbers of the pointer.
enum MouseEventCode : std::int32_t {
  kMouseMove = 0x0200,
  kMouseLeftDown = 0x0201,
  kMouseLeftUp = 0x0202,
  kMouseLeftDoubleClick = 0x0203,
  kMouseRightDown = 0x0204,
  kMouseRightUp = 0x0205,
  kMouseRightDoubleClick = 0x0206,
  kMouseMiddleDown = 0x0207,
  kMouseMiddleUp = 0x0208,
  kMouseMiddleDoubleClick = 0x0209,
  kMouseWheel = 0x020A,  // third value: the wheel turn, 120 per notch, positive away from the user
};

// EngineEvent and IEventReceiver keep the platform's names: the hall's window classes are declared against
// them.
struct EngineEvent {
  struct Gui {
    vx2d::GuiElement* sender;  // the element the event is about
    vx2d::GuiElement* second;  // another element involved (the one focus went to or came from), or null
    std::int32_t code;         // GuiEventCode
  };
  struct Mouse {
    float x, y;         // in window coordinates
    float third;        // wheel turn for kMouseWheel, else 0
    std::int32_t code;  // MouseEventCode
  };
  // The platform's layout: 16-bit value A, 16-bit key code, 8-bit values B, C, D, E. Scripts get them in the
  // order key code, A, B, D, C, E (lf_KeyEvent).
  struct Key {
    std::uint16_t position;  // A: where the key sits on the keyboard (its USB usage number)
    std::uint16_t keyCode;   // the Windows virtual-key number (Print Screen is 44)
    std::uint8_t pressed;    // B: 1 pressed, 0 released
    std::uint8_t shift;      // C: shift held
    std::uint8_t control;    // D: control held
    std::uint8_t alt;        // E: alt held
  };

  std::int32_t type;  // EngineEventType
  union {
    Gui gui;
    Mouse mouse;
    Key key;
  };
};

class IEventReceiver {
 public:
  virtual ~IEventReceiver() = default;
  // True when handled.
  virtual bool OnEvent(const EngineEvent& event) = 0;
};
