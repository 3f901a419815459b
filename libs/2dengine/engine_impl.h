// The engine object behind Engine. Its script bindings (engine_lua.cpp) reach its canvas, GUI and the
// script ids of images and sprites through the accessors at the end.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libs/2dengine/canvas.h"
#include "libs/2dengine/engine.h"
#include "libs/2dengine/gui.h"
#include "libs/2dengine/input_state.h"
#include "platform/text.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Cursor;

namespace vx2d {

class EngineSprite : public Sprite {
 public:
  EngineSprite(SharedTexture texture, const CVXRect& source)
      : Sprite(source), texture_(std::move(texture)), first_(source) {}
  const Texture& texture() const { return *texture_; }
  // An animation strip: frames of the sprite's size from its first one rightwards, row under row, as many as
  // the image holds.
  int FrameCount() const;
  // Shows frame `index` (0 is the first); false when there is no such frame.
  bool SetFrame(int index);

 private:
  int Columns() const;
  SharedTexture texture_;
  CVXRect first_;
};

// Integer ids for scripts, never reused, so that a stale or made-up id is refused.
template <typename T>
class IdRegistry {
 public:
  std::int32_t Add(T value) {
    const std::int32_t id = next_++;
    items_.emplace(id, value);
    return id;
  }
  T Find(std::int32_t id) const {
    auto found = items_.find(id);
    return found == items_.end() ? T{} : found->second;
  }
  T Remove(std::int32_t id) {
    auto found = items_.find(id);
    if (found == items_.end()) return T{};
    T value = found->second;
    items_.erase(found);
    return value;
  }
  const std::map<std::int32_t, T>& Items() const { return items_; }
  // Forgets every id; new ones still never repeat an old one.
  void Clear() { items_.clear(); }

 private:
  std::map<std::int32_t, T> items_;
  std::int32_t next_ = 1;
};

class SdlEngine final : public Engine, private GuiHost, private ImageSource {
 public:
  explicit SdlEngine(const EngineConfig& config);
  ~SdlEngine() override;
  // Starts SDL's video system; false when no driver can start.
  bool StartVideo();

  void Release() override;
  bool Init(WindowHandle hwnd) override;
  void SendText(std::u16string_view text) override;
  void SetEventReceiver(IEventReceiver* receiver) override { receiver_ = receiver; }
  void RegisterFunctions(lua_State* L) override;
  void SetState(int id, int value) override;
  void SetCallback(int id, EngineCallback function) override;
  // 100 is the host's frame rate; the engine draws when the host asks and needs no rate of its own.
  void SetValue(int, int) override {}
  void SetText(int id, std::u16string_view text) override;
  void Notify(int code) override;
  const std::uint8_t* ReadResource(std::string_view name, std::uint32_t* size) override;
  void ReleaseResource(const std::uint8_t* data) override;
  bool AddPack(const std::u16string& path) override;
  bool ReadFile(std::string_view name, const std::uint8_t** data, std::uint32_t* size) override;
  void ClearFrame(std::uint32_t color) override;
  void EndFrame() override;
  void BeginFrame(int target) override;
  void PrintScreen() override;
  std::unique_ptr<CapturedImage> Capture(const CVXRect& screenRect) override;
  bool SaveImage(const CapturedImage& image, std::string_view ansiName) override;
  Sprite* CreateSprite(std::u16string_view texture, float x, float y, float w, float h) override;
  void DrawSprite(Sprite* sprite, float x, float y, float rotation, float xScale, float yScale) override;
  void SetSmallIcon(std::span<const std::uint8_t> image) override;
  void SetLargeIcon(std::span<const std::uint8_t> image) override;
  void SetCaption(std::u16string_view text) override;
  void RenderFrame() override;
  void Update(float milliseconds) override;
  bool HandleMessage(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                     std::intptr_t* result) override;

  void DestroySprite(Sprite* sprite) override;
  void DrawSprites(Sprite* sprite, std::span<const SpriteInstance> instances) override;
  void SetPackOpener(PackOpener opener) override { opener_ = std::move(opener); }
  void SetWindowMessageHook(WindowMessageHook hook) override { hook_ = std::move(hook); }
  bool WaitForInput(std::chrono::steady_clock::time_point deadline) override;
  void PumpEvents() override;
  void WindowCommand(vx2d::WindowCommand command) override;
  CVXRect GetWindowRect() const override;
  void MoveWindow(int x, int y) override;
  unsigned long NativeWindow() const override;
  const std::u16string& Composition() const override { return gui_.Composition(); }
  void ResetForReload() override;
  void ShowScriptError(std::u16string_view text) override { scriptError_ = platform::WideToUtf8(text); }

  // --- for the script bindings ---
  int State(int id) const;
  Canvas* canvas() { return canvas_.get(); }
  Gui& gui() { return gui_; }
  double Clock() const { return clock_; }
  // Where the pointer is, in window coordinates (the last position SDL saw over the window).
  void PointerPosition(int* x, int* y) const;
  int width() const { return width_; }
  int height() const { return height_; }
  IdRegistry<SharedTexture>& images() { return images_; }
  IdRegistry<EngineSprite*>& scriptSprites() { return scriptSprites_; }
  IdRegistry<std::shared_ptr<const FontRequest>>& fonts() { return fonts_; }
  InputState& input() { return input_; }
  // The pointer shows the image (hot spot at (hotX, hotY)) while over the window; false when it cannot be
  // read. SetSystemCursor goes back to one of the system's (SystemCursor).
  bool SetCursorImage(std::string_view ansiName, int hotX, int hotY);
  bool SetSystemCursor(int kind);
  // One log line for a script call the engine refused, the first time that function meets that problem:
  // a script that repeats its mistake every frame does not fill the log.
  void Complain(std::string_view function, std::string_view problem);
  // An image by its 8-bit system name, from the packs or below the application folder.
  SharedTexture Image(std::string_view ansiName);
  // The area where a press drags the window (outside GUI elements); Clear() for none.
  void SetDragArea(const CVXRect& area) { dragArea_ = area; }
  bool InDragArea(float x, float y) const;
  // The engine an id given to scripts names, or null when it has been released.
  static SdlEngine* FromScriptId(std::int32_t id);
  std::int32_t scriptId() const { return scriptId_; }

  // --- for tests and benchmarks ---
  // Frames rendered and presented so far: a frame equal to the one the window shows is neither.
  std::uint64_t PresentedFrames() const { return presentedFrames_; }
  bool SoftwareRenderer() const { return softwareRenderer_; }
  SDL_Window* Window() const { return window_; }

 private:
  void RaiseGuiEvent(Widget* sender, Widget* second, GuiEventCode code) override;
  void TextInputFocus(const CVXRect* editRect) override;
  std::u16string ClipboardText() override;
  void SetClipboardText(std::u16string_view text) override;
  float Advance(char32_t character, int size) override;
  float LineHeight(int size) override;

  // Held by every operation that calls out to the host (callbacks, receiver, hook): a Release made from
  // inside is carried out when the outermost one returns.
  class BusyScope {
   public:
    explicit BusyScope(SdlEngine& engine) : engine_(engine) { ++engine_.busyDepth_; }
    ~BusyScope() {
      if (--engine_.busyDepth_ == 0 && engine_.releasePending_) delete &engine_;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    SdlEngine& engine_;
  };

  bool Deliver(const EngineEvent& event);
  bool DeliverPointer(std::int32_t code, std::intptr_t lParam, float third);
  // Images come from the packs, else from the files below the application folder.
  std::optional<ImageVersion> Version(std::string_view ansiName) override;
  bool Read(std::string_view ansiName, std::string& bytes) override;
  void ApplyState(int id);
  void DrawScriptError();
  // Decodes the image into the icon (kept as it was when the bytes do not decode) and gives the window both.
  void ReplaceIcon(SDL_Surface*& icon, std::span<const std::uint8_t> image);
  // Notes an SDL window event of this window that leaves the window without the frame it showed.
  void NoteWindowEvent(std::uint8_t event);
  void DestroyWindow();

  int width_;
  int height_;
  IEventReceiver* receiver_;
  PackOpener opener_;
  WindowMessageHook hook_;
  WindowHandle hwnd_ = 0;
  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Surface* icon_ = nullptr;
  SDL_Surface* largeIcon_ = nullptr;
  // Where Init makes the window (the last MoveWindow before it); centred when there was none.
  std::optional<std::pair<int, int>> place_;
  std::unique_ptr<Canvas> canvas_;
  Gui gui_;
  std::vector<std::unique_ptr<IPackSource>> packs_;
  std::unordered_map<const std::uint8_t*, std::unique_ptr<std::string>> resources_;
  std::vector<std::unique_ptr<EngineSprite>> sprites_;
  IdRegistry<SharedTexture> images_;
  IdRegistry<EngineSprite*> scriptSprites_;
  IdRegistry<std::shared_ptr<const FontRequest>> fonts_;
  InputState input_;
  SDL_Cursor* cursor_ = nullptr;
  std::set<std::string> complaints_;
  std::string scriptError_;  // UTF-8, shown over the frame when not empty
  std::map<int, int> states_;
  std::map<int, EngineCallback> callbacks_;
  std::u16string title_;
  CVXRect dragArea_;
  double clock_ = 0;
  bool softwareRenderer_ = false;
  bool minimized_ = false;
  // Brings framePixels_ up to what Capture shows (during a frame what it has drawn so far, else the last
  // frame), rendering each command into them once; false when they cannot be made.
  bool UpdateFramePixels();
  // Renders the commands of `list` from `first` into framePixels_ (made when missing).
  bool RenderIntoFramePixels(const DrawList& list, std::size_t first);
  // Makes framePixels_ hold the last frame as the window shows it.
  bool KeepLastFramePixels();

  // The last frame the host finished, and whether the window shows it.
  DrawList lastFrame_;
  bool windowShowsLastFrame_ = false;
  // The frame's pixels, as a list is rendered only once: one that draws into canvases changes them, and a
  // second rendering would draw into them again. A frame that draws into canvases, or that Capture read while
  // it was drawn, is rendered into these and they go to the window; Capture reads them.
  SDL_Texture* framePixels_ = nullptr;
  std::size_t framePixelsCommands_ = 0;    // commands of the open frame rendered into framePixels_
  bool framePixelsHoldLastFrame_ = false;  // framePixels_ hold the whole of lastFrame_
  bool frameOpen_ = false;                 // between BeginFrame and EndFrame
  std::uint64_t presentedFrames_ = 0;
  int busyDepth_ = 0;
  bool releasePending_ = false;
  std::int32_t scriptId_;
};

}  // namespace vx2d
