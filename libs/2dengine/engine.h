// The 2D engine object: the hall window's renderer, pack reader, sprites, screenshots and input, on SDL2.
//
// One engine object drives one window, on the user-interface thread only. The host's order of work:
//   CreateEngine -> Set* (before Init) -> Init (creates the window) -> per tick: WaitForInput/PumpEvents,
//   Update, BeginFrame, ClearFrame, RenderFrame, (host drawing), EndFrame -> Release.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libs/2dengine/event.h"
#include "libs/2dengine/pack_source.h"
#include "libs/2dengine/value_types.h"

struct lua_State;

// What the host calls the window: handed to Init and given back with every window message.
using WindowHandle = std::intptr_t;

// The host's frame callbacks (SetCallback 14, 15, 16); the result is the script's answer.
using EngineCallback = bool (*)();

enum EngineCallbackId {
  kCallbackFrameUpdate = 14,  // from Update
  kCallbackBeginRender = 15,  // from RenderFrame, before the GUI is drawn
  kCallbackEndRender = 16,    // from RenderFrame, after the GUI is drawn
};

// SetState ids. Unknown ids are kept and mean nothing.
enum EngineStateId {
  kStateFullscreen = 3,  // 1: the window covers the screen
  kStateGui = 4,         // 1: GUI elements are drawn and take input (default 1)
  kStateTextInput = 5,   // 1: text edits may start the input method (default 1)
  kStateOwnCursor = 6,   // 1: hide the system pointer (scripts draw their own); default 0
  kStateShowOnInit = 7,  // 1: Init shows the window (default 0: the host shows it)
};

// SetValue ids.
enum EngineValueId {
  kValueFrameRate = 100,  // frames per second the host ticks at (25 = 40 ms); the engine needs no rate
};

// SetText ids.
enum EngineTextId {
  kTextWindowTitle = 27,
  kTextLogFile = 29,  // relative to the application folder
};

namespace vx2d {

// How a sprite is drawn over the frame: alpha blending, or its colour added (light effects).
enum class SpriteBlend : std::uint8_t { kAlpha, kAdditive };

// A piece of a texture with a colour and a hot spot (the point placed at the drawing position, and the centre
// of rotation and scaling). Made and owned by the engine.
class Sprite {
 public:
  std::uint32_t GetColor() const { return color_; }
  void SetColor(std::uint32_t argb) { color_ = argb; }
  void SetHotSpot(float x, float y) {
    hotX_ = x;
    hotY_ = y;
  }
  SpriteBlend Blend() const { return blend_; }
  void SetBlend(SpriteBlend blend) { blend_ = blend; }
  float HotSpotX() const { return hotX_; }
  float HotSpotY() const { return hotY_; }
  const CVXRect& Source() const { return source_; }

 protected:
  explicit Sprite(const CVXRect& source) : source_(source) {}
  ~Sprite() = default;
  void SetSource(const CVXRect& source) { source_ = source; }

 private:
  CVXRect source_;
  std::uint32_t color_ = 0xFFFFFFFF;
  SpriteBlend blend_ = SpriteBlend::kAlpha;
  float hotX_ = 0, hotY_ = 0;
};

// One copy of a sprite in a batch: its hot spot at (x, y), turned by `rotation` radians, scaled by `scale`
// (negative mirrors), tinted 0xAARRGGBB.
struct SpriteInstance {
  float x, y, rotation, scale;
  std::uint32_t argb;
};

// Pixels read back from the window: 32-bit 0xAARRGGBB values, row by row.
struct CapturedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Window messages. Numbers are those of the hall's window procedure.
inline constexpr std::uint32_t kWmMove = 0x0003;  // lParam: x | y << 16 (screen position)
inline constexpr std::uint32_t kWmSize = 0x0005;  // wParam kSizeRestored / kSizeMinimized / kSizeMaximized
inline constexpr std::uint32_t kWmActivate = 0x0006;    // wParam 1 focus gained, 0 focus lost
inline constexpr std::uint32_t kWmClose = 0x0010;       // the user asked to close the window
inline constexpr std::uint32_t kWmShowWindow = 0x0018;  // wParam 1 shown, 0 hidden
inline constexpr std::uint32_t kWmKeyDown = 0x0100;  // wParam virtual key; lParam the EngineEvent::Key bytes
inline constexpr std::uint32_t kWmKeyUp = 0x0101;
inline constexpr std::uint32_t kWmChar = 0x0102;  // wParam one UTF-16 unit of committed text
inline constexpr std::uint32_t kWmImeComposition =
    0x010F;                                             // the composition changed; read it with Composition()
inline constexpr std::uint32_t kWmMouseFirst = 0x0200;  // 0x0200..0x020A: MouseEventCode; lParam x | y << 16,
inline constexpr std::uint32_t kWmMouseLast = 0x020A;   // wParam the wheel turn for kMouseWheel
inline constexpr std::uint32_t kWmMouseLeave = 0x02A3;  // the pointer left the window
inline constexpr std::uint32_t kSizeRestored = 0;
inline constexpr std::uint32_t kSizeMinimized = 1;
inline constexpr std::uint32_t kSizeMaximized = 2;

struct WindowMessage {
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

// The host's window procedure. It gets every message the pump makes, window-level and input alike, and offers
// the ones it does not handle itself to the engine's HandleMessage (which turns input into EngineEvents).
// With no hook installed the pump offers every message to HandleMessage itself.
using WindowMessageHook = std::function<void(WindowHandle hwnd, const WindowMessage& message)>;

enum class WindowCommand {
  kShow,            // show in its normal state and bring it to the front
  kShowNoActivate,  // show without taking the focus
  kHide,
  kMinimize,
  kRestore,
  kRaise,  // bring to the front and take the focus
  kFlash,  // ask for the user's attention
};

// The engine object (the platform's 2D engine object, reached through the hall's CreateEngineObject).
class Engine {
 public:
  // --- the engine object's operations, in the hall's order ---
  virtual void Release() = 0;
  // Creates the window (borderless, of the size given at creation) and its renderer. True: drawing can start.
  virtual bool Init(WindowHandle hwnd) = 0;
  // Delivers text as if typed: to the text edit that has the keyboard, if any.
  virtual void SendText(std::u16string_view text) = 0;
  virtual void SetEventReceiver(IEventReceiver* receiver) = 0;
  // Adds the engine's script table (see README.md) to the state.
  virtual void RegisterFunctions(lua_State* L) = 0;
  virtual void SetState(int id, int value) = 0;
  virtual void SetCallback(int id, EngineCallback function) = 0;
  virtual void SetValue(int id, int value) = 0;
  virtual void SetText(int id, std::u16string_view text) = 0;
  // 18: the host's timers changed (nothing for the engine to do). Other codes are ignored.
  virtual void Notify(int code) = 0;
  // The bytes of a resource from the packs, or else from the file of that name below the application folder;
  // null when neither has it. Valid until ReleaseResource.
  virtual const std::uint8_t* ReadResource(std::string_view name, std::uint32_t* size) = 0;
  virtual void ReleaseResource(const std::uint8_t* data) = 0;
  // Opens the pack through the installed opener; later reads search it after the packs added before it.
  virtual bool AddPack(const std::u16string& path) = 0;
  // An entry of the added packs; the bytes belong to the pack and stay valid while the engine lives.
  virtual bool ReadFile(std::string_view name, const std::uint8_t** data, std::uint32_t* size) = 0;
  // Fills the frame with a colour (0xAARRGGBB; 0 is black).
  virtual void ClearFrame(std::uint32_t color) = 0;
  // Shows the frame.
  virtual void EndFrame() = 0;
  // Starts a frame; target 0 is the window.
  virtual void BeginFrame(int target) = 0;
  // Saves the last frame as a JPEG below the application folder: screen\<date and time>.jpg.
  virtual void PrintScreen() = 0;
  // The pixels of the last frame inside a rectangle in screen coordinates (cut to the window); null when the
  // rectangle misses the window or there is no window.
  virtual std::unique_ptr<CapturedImage> Capture(const CVXRect& screenRect) = 0;
  // Writes the image as a JPEG. The name is 8-bit system text; relative names resolve against the current
  // directory. False when the file cannot be written.
  virtual bool SaveImage(const CapturedImage& image, std::string_view ansiName) = 0;
  // A sprite of a texture (an image in the packs or below the application folder) and a source rectangle;
  // null when the image cannot be read. The sprite lives until DestroySprite or Release.
  virtual Sprite* CreateSprite(std::u16string_view texture, float x, float y, float w, float h) = 0;
  // Draws with the hot spot at (x, y), rotated by `rotation` radians and scaled; a yScale of 0 takes xScale.
  virtual void DrawSprite(Sprite* sprite, float x, float y, float rotation, float xScale, float yScale) = 0;
  // The window's small icon (title and task bars), from encoded image bytes (PNG, BMP, ICO ...).
  virtual void SetSmallIcon(std::span<const std::uint8_t> image) = 0;
  virtual void SetCaption(std::u16string_view text) = 0;
  // Calls begin render, draws the GUI, calls end render.
  virtual void RenderFrame() = 0;
  // Advances the engine clock to `milliseconds` since the host's start and calls frame update.
  virtual void Update(float milliseconds) = 0;
  // A window message offered by the host's window procedure. True when consumed; *result is then its answer.
  virtual bool HandleMessage(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam, std::intptr_t* result) = 0;

  // --- additions of this engine ---
  virtual void DestroySprite(Sprite* sprite) = 0;
  // The window's large icon (the window switcher), from encoded image bytes.
  virtual void SetLargeIcon(std::span<const std::uint8_t> image) = 0;
  // Draws the sprite once for every instance, each with its own colour, as DrawSprite would with that colour
  // and a yScale of 0, in one batch (particle effects draw hundreds of copies of one sprite a frame).
  virtual void DrawSprites(Sprite* sprite, std::span<const SpriteInstance> instances) {
    if (sprite == nullptr) return;
    const std::uint32_t own = sprite->GetColor();
    for (const SpriteInstance& instance : instances) {
      sprite->SetColor(instance.argb);
      DrawSprite(sprite, instance.x, instance.y, instance.rotation, instance.scale, 0);
    }
    sprite->SetColor(own);
  }
  virtual void SetPackOpener(PackOpener opener) = 0;
  virtual void SetWindowMessageHook(WindowMessageHook hook) = 0;
  // Sleeps until input arrives or the deadline passes (never spins). True when events are waiting.
  virtual bool WaitForInput(std::chrono::steady_clock::time_point deadline) = 0;
  // Turns every pending window-system event into window messages for the hook (or HandleMessage).
  virtual void PumpEvents() = 0;
  virtual void WindowCommand(vx2d::WindowCommand command) = 0;
  // The window's rectangle on the screen (empty before Init).
  virtual CVXRect GetWindowRect() const = 0;
  // Puts the window's top left corner there on the screen; before Init, where Init makes the window (centred
  // when the host never moved it).
  virtual void MoveWindow(int x, int y) = 0;
  // The X11 window id (0 elsewhere or before Init), for dialogs that stay above the hall window.
  virtual unsigned long NativeWindow() const = 0;
  // The current input-method composition (for kWmImeComposition), UTF-16.
  virtual const std::u16string& Composition() const = 0;
  // For a fresh script state on the same window: every GUI element, script image, canvas, sprite and font
  // goes, and so do the packs (added again by the host); the window, its size and its states stay.
  virtual void ResetForReload() = 0;
  // A script error shown over every frame (a panel at the bottom, the text wrapped, drawn at the end of
  // RenderFrame) until called with an empty text: the script runner's edit-and-see loop.
  virtual void ShowScriptError(std::u16string_view text) = 0;

 protected:
  virtual ~Engine() = default;
};

// Wakes a WaitForInput from any thread (a network or timer thread that queued work for the UI thread).
void WakeUp();

struct EngineConfig {
  int width = 1024;
  int height = 724;
  IEventReceiver* owner = nullptr;
  PackOpener opener;  // may also be installed later with SetPackOpener
};

// A new engine object, or null (no video driver could start). Release it with Release().
Engine* CreateEngine(const EngineConfig& config);

}  // namespace vx2d
