/*
 * Runs one borderless SDL window for a host and its Lua scripts: starting and stopping SDL,
 * drawing frames, routing input, loading files from packs or disk, and taking screenshots.
 * StartVideo must succeed before Init creates the window, renderer and canvas; without a canvas
 * the drawing calls do nothing. A frame runs BeginFrame, RenderFrame, EndFrame: drawing is
 * recorded into a command list, and EndFrame presents it only if the window needs it. PumpEvents
 * turns SDL events into window messages, which reach HandleMessage directly or through the host's
 * hook, with the GUI asked before the host's receiver. Code that calls out holds a BusyScope, so a
 * Release made meanwhile only marks the engine for deletion.
 */
#include "libs/2dengine/engine_impl.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>

#include "libs/2dengine/engine_lua.h"
#include "libs/2dengine/image_file.h"
#include "libs/2dengine/input.h"
#include "libs/2dengine/log_manager.h"
#include "libs/2dengine/renderer_choice.h"
#include "libs/2dengine/window_icons.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/text.h"

namespace vx2d {
namespace {

// Zero means no event type is registered yet, and WakeUp then does nothing. The first successful
// StartVideo fills it, and later engines share the same type.
std::atomic<std::uint32_t> g_wakeEventType{0};

// SDL's event wait polls every millisecond when the video driver has no event source of its own (the dummy
// driver of headless runs), so there the wait sleeps on this signal, given by every wake-up, instead.
struct WakeSignal {
  // Guards pending, which the waiting thread and the waking threads both touch.
  std::mutex lock;
  std::condition_variable woken;
  // Remembers a wake-up given while nobody was waiting, so the next wait returns at once instead
  // of sleeping through it. The wait clears it.
  bool pending = false;
};
WakeSignal g_wakeSignal;

// With no driver running this answers true, which sends WaitForInput to SDL's own wait.
bool DriverHasEventSource() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || std::strcmp(driver, "dummy") != 0;
}

// Maps script ids to engines, so that scripts can hold a number instead of a pointer that may
// dangle. Being a function's static, the map is built at first use. It has no lock.
std::map<std::int32_t, SdlEngine*>& LiveEngines() {
  static std::map<std::int32_t, SdlEngine*> engines;
  return engines;
}
// It only counts up, so the id of a released engine is not handed to a later one and a stale id
// finds nothing.
std::int32_t g_nextScriptId = 1;
// SDL and SDL_ttf count their starts; SDL_image does not, so the engines count for it.
int g_imageUsers = 0;

// SDL calls this to learn whether a press at a point should move the window, which a borderless
// window has no title bar for. The data pointer is the engine given to SDL_SetWindowHitTest in
// Init.
SDL_HitTestResult HitTest(SDL_Window*, const SDL_Point* point, void* data) {
  const auto* engine = static_cast<const SdlEngine*>(data);
  return engine->InDragArea(static_cast<float>(point->x), static_cast<float>(point->y))
             ? SDL_HITTEST_DRAGGABLE
             : SDL_HITTEST_NORMAL;
}

}  // namespace

// Ends a WaitForInput early. It touches only an atomic, SDL's locked event queue and a
// mutex-guarded flag, so other threads may call it.
void WakeUp() {
  const std::uint32_t type = g_wakeEventType.load();
  if (type == 0) return;
  SDL_Event event{};
  event.type = type;
  // Pushed before the signal is given: the waiter polls SDL's queue as soon as it wakes and must
  // find this event there.
  SDL_PushEvent(&event);
  {
    std::lock_guard guard(g_wakeSignal.lock);
    g_wakeSignal.pending = true;
  }
  g_wakeSignal.woken.notify_all();
}

// Returns null for an empty size or when video cannot start. Otherwise the caller holds a bare
// pointer and gives it back through Release, not delete, because the engine may be busy at that
// moment.
Engine* CreateEngine(const EngineConfig& config) {
  if (config.width <= 0 || config.height <= 0) return nullptr;
  auto engine = std::make_unique<SdlEngine>(config);
  if (!engine->StartVideo()) return nullptr;
  return engine.release();
}

SdlEngine::SdlEngine(const EngineConfig& config)
    : width_(config.width),
      height_(config.height),
      receiver_(config.owner),
      opener_(config.opener),
      gui_(*this),
      scriptId_(g_nextScriptId++) {
  // The GUI and text input start switched on. A state not listed here reads as 0, so fullscreen,
  // the own cursor and showing on Init are off until set.
  states_ = {{kStateGui, 1}, {kStateTextInput, 1}};
  dragArea_.Clear();
  LiveEngines()[scriptId_] = this;
}

// Also runs after a failed StartVideo, where videoStarted_ is still false and there is nothing to
// quit. The window's fonts and textures go first, while the libraries behind them still run.
SdlEngine::~SdlEngine() {
  LiveEngines().erase(scriptId_);
  DestroyWindow();
  if (icon_ != nullptr) SDL_FreeSurface(icon_);
  if (largeIcon_ != nullptr) SDL_FreeSurface(largeIcon_);
  if (videoStarted_) {
    TTF_Quit();
    if (--g_imageUsers == 0) IMG_Quit();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

// Starts SDL video, then fonts, then images. A failure undoes what this call had started, because
// the destructor quits only when videoStarted_ is set, and that happens once everything required
// is up.
bool SdlEngine::StartVideo() {
  // Compositions longer than 32 bytes (a few Chinese words) arrive whole, and the hall keeps its own signals.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    CVXLogManager::GetSingletonPtr()->LogMessage(std::string("video start failed: ") + SDL_GetError(),
                                                 LML_CRITICAL);
    return false;
  }
  // Asked for no driver, SDL goes on without a word on its offscreen one when no display can be reached: a
  // window nobody would see. For the hall that is no display.
  const char* driver = SDL_GetCurrentVideoDriver();
  // With the hint set, offscreen was asked for by name and is accepted. Only a silent fallback to
  // it counts as a failure.
  if (SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr && driver != nullptr &&
      std::strcmp(driver, "offscreen") == 0) {
    CVXLogManager::GetSingletonPtr()->LogMessage("video start failed: no display can be reached",
                                                 LML_CRITICAL);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  if (TTF_Init() != 0) {
    CVXLogManager::GetSingletonPtr()->LogMessage(std::string("font engine start failed: ") + TTF_GetError(),
                                                 LML_CRITICAL);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // Only the step from 0 to 1 users loads the decoders, and the destructor's step back to 0
  // unloads them. The result is not checked, so missing image support does not stop the start.
  if (g_imageUsers++ == 0) IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  videoStarted_ = true;
  if (g_wakeEventType.load() == 0) {
    const std::uint32_t type = SDL_RegisterEvents(1);
    // SDL answers with all bits set when no event number is left. The type then stays 0 and a
    // later engine's start tries again.
    if (type != static_cast<std::uint32_t>(-1)) g_wakeEventType.store(type);
  }
  return true;
}

// The id is withdrawn first, so scripts cannot look the engine up any more even when the deletion
// has to wait. In the busy case the window and canvas disappear at once, and callers further up
// the stack must check releasePending_ or canvas_ before going on.
void SdlEngine::Release() {
  LiveEngines().erase(scriptId_);
  if (busyDepth_ > 0) {
    // Released from a callback, an event or the host's window procedure: deleted when that returns.
    releasePending_ = true;
    DestroyWindow();
    return;
  }
  delete this;
}

// Tears down in order of dependence: everything holding textures, then the renderer, then the
// window. Each pointer is reset, so a second run does nothing; that happens when a busy Release is
// followed by the destructor. It also cleans up after a half-finished Init.
void SdlEngine::DestroyWindow() {
  if (cursor_ != nullptr) SDL_FreeCursor(cursor_);
  cursor_ = nullptr;
  scriptSprites_ = {};
  images_ = {};
  // Every sprite pointer handed out by CreateSprite ends here, since sprites hold textures of the
  // renderer about to go.
  sprites_.clear();
  gui_.DropImages();
  lastFrame_.Clear();
  canvas_.reset();
  if (framePixels_ != nullptr) SDL_DestroyTexture(framePixels_);
  framePixels_ = nullptr;
  framePixelsHoldLastFrame_ = false;
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  if (window_ != nullptr) {
    SDL_StopTextInput();
    SDL_DestroyWindow(window_);
  }
  window_ = nullptr;
}

// Creates the window, renderer and canvas, and returns true at once if they exist. States, title,
// icons and position set earlier were only stored, and take effect here. The window is created
// hidden, so it is not seen before it is set up.
bool SdlEngine::Init(WindowHandle hwnd) {
  if (window_ != nullptr) return true;
  hwnd_ = hwnd;
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  if (State(kStateFullscreen) != 0) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const int x = place_ ? place_->first : SDL_WINDOWPOS_CENTERED;
  const int y = place_ ? place_->second : SDL_WINDOWPOS_CENTERED;
  window_ = SDL_CreateWindow(platform::WideToUtf8(title_).c_str(), x, y, width_, height_, flags);
  if (window_ == nullptr) {
    CVXLogManager::GetSingletonPtr()->LogMessage(std::string("window creation failed: ") + SDL_GetError(),
                                                 LML_CRITICAL);
    return false;
  }
  const RendererChoice choice = CreateRendererFor(window_);
  renderer_ = choice.renderer;
  if (renderer_ == nullptr) {
    CVXLogManager::GetSingletonPtr()->LogMessage(std::string("renderer creation failed: ") + SDL_GetError(),
                                                 LML_CRITICAL);
    DestroyWindow();
    return false;
  }
  CVXLogManager::GetSingletonPtr()->LogMessage(choice.reason, LML_TRIVIAL);
  softwareRenderer_ = choice.software;
  // Drawing uses width_ by height_ coordinates whatever the real window size is; SDL scales the
  // result in full screen.
  SDL_RenderSetLogicalSize(renderer_, width_, height_);
  canvas_ = std::make_unique<Canvas>(renderer_, static_cast<ImageSource&>(*this), !softwareRenderer_);
  // The canvases the last frame drew may change now: its pixels are kept before they do.
  canvas_->SetBeforeDrawingOutsideFrame([this] { KeepLastFramePixels(); });
  ApplyWindowIcons(window_, icon_, largeIcon_);
  SDL_SetWindowHitTest(window_, HitTest, this);
  SDL_StopTextInput();  // SDL starts with text input on; it runs only while an edit has the keyboard
  // ApplyState did nothing while there was no window, so a cursor state set before Init is carried
  // out now. Fullscreen needs no such call, being part of the creation flags.
  ApplyState(kStateOwnCursor);
  if (State(kStateShowOnInit) != 0) SDL_ShowWindow(window_);
  return true;
}

void SdlEngine::RegisterFunctions(lua_State* L) {
  if (L != nullptr) RegisterEngineFunctions(L, *this);
}

void SdlEngine::SendText(std::u16string_view text) {
  gui_.SendText(text);
}

// The value is stored even without a window, where ApplyState returns at once, so that Init can
// use it later.
void SdlEngine::SetState(int id, int value) {
  states_[id] = value;
  ApplyState(id);
}

int SdlEngine::State(int id) const {
  auto found = states_.find(id);
  return found == states_.end() ? 0 : found->second;
}

// Carries a stored state over to the live window. States without a case here are simply read where
// they matter.
void SdlEngine::ApplyState(int id) {
  if (window_ == nullptr) return;
  switch (id) {
    case kStateFullscreen:
      SDL_SetWindowFullscreen(window_, State(id) != 0 ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      // The switch may lose the window's contents, so the next EndFrame must present even a frame
      // equal to the last.
      windowShowsLastFrame_ = false;
      break;
    case kStateOwnCursor:
      SDL_ShowCursor(State(id) != 0 ? SDL_DISABLE : SDL_ENABLE);
      break;
    case kStateTextInput:
      // Only switching off acts here. After switching on, input starts at the next TextInputFocus
      // call with an edit's rectangle.
      if (State(id) == 0) SDL_StopTextInput();
      break;
    case kStateGui:
      if (State(id) == 0) gui_.SetFocus(0);
      break;
    default:
      break;
  }
}

void SdlEngine::SetCallback(int id, EngineCallback function) {
  callbacks_[id] = function;
}

void SdlEngine::SetText(int id, std::u16string_view text) {
  switch (id) {
    case kTextWindowTitle:
      SetCaption(text);
      break;
    case kTextLogFile:
      if (!CVXLogManager::GetSingletonPtr()->SetFile(platform::ResolveWide(text))) {
        CVXLogManager::GetSingletonPtr()->LogMessage(u"log file cannot be opened: " + std::u16string(text),
                                                     LML_CRITICAL);
      }
      break;
    default:
      break;
  }
}

void SdlEngine::Notify(int) {}

// Packs are searched in the order they were added, so for a name found in two of them the earlier
// pack wins.
bool SdlEngine::AddPack(const std::u16string& path) {
  if (!opener_) return false;
  std::unique_ptr<IPackSource> pack = opener_(path);
  if (pack == nullptr) return false;
  packs_.push_back(std::move(pack));
  return true;
}

bool SdlEngine::ReadFile(std::string_view name, const std::uint8_t** data, std::uint32_t* size) {
  if (data == nullptr || size == nullptr) return false;
  for (const auto& pack : packs_) {
    if (pack->Read(name, data, size)) return true;
  }
  return false;
}

// Looks in the packs first, then on disk, and returns null if neither has the file. Bytes from
// disk stay in resources_, keyed by their address, until ReleaseResource is called with the same
// pointer; each disk read makes its own entry.
const std::uint8_t* SdlEngine::ReadResource(std::string_view name, std::uint32_t* size) {
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  if (!ReadFile(name, &data, &length)) {
    // The string lives on the heap because its address must not change: a short string keeps its
    // characters inside the object, so moving the string itself into the map would leave data
    // pointing at the old place.
    auto bytes = std::make_unique<std::string>();
    if (!platform::ReadRegularFile(platform::ResolveAnsi(name), *bytes, UINT32_MAX - 1)) return nullptr;
    length = static_cast<std::uint32_t>(bytes->size());  // a zero byte follows: text may be read as C strings
    data = reinterpret_cast<const std::uint8_t*>(bytes->c_str());
    resources_.emplace(data, std::move(bytes));
  }
  if (size != nullptr) *size = length;
  return data;
}

// Accepts pack data too: its address is not a key in resources_, so nothing is erased.
void SdlEngine::ReleaseResource(const std::uint8_t* data) {
  resources_.erase(data);
}

// Tells whether a file has changed since it was loaded. It searches in the same order as
// ReadResource, so it describes the file that Read would return. Pack entries have no time and get
// 0 with their size; disk files get their modification time and length.
std::optional<ImageVersion> SdlEngine::Version(std::string_view ansiName) {
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  if (ReadFile(ansiName, &data, &size)) return ImageVersion{0, size};
  const std::filesystem::path path = platform::ResolveAnsi(ansiName);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const auto modified = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return ImageVersion{static_cast<std::int64_t>(modified.time_since_epoch().count()), length};
}

// Copies the bytes out and releases the resource at once, so the caller has nothing to give back.
bool SdlEngine::Read(std::string_view ansiName, std::string& bytes) {
  std::uint32_t size = 0;
  const std::uint8_t* data = ReadResource(ansiName, &size);
  if (data == nullptr) return false;
  bytes.assign(reinterpret_cast<const char*>(data), size);
  ReleaseResource(data);
  return true;
}

SharedTexture SdlEngine::Image(std::string_view ansiName) {
  return canvas_ != nullptr ? canvas_->Image(ansiName) : nullptr;
}

void SdlEngine::BeginFrame(int) {
  if (canvas_ == nullptr) return;
  canvas_->BeginFrame();
  frameOpen_ = true;
  // Counts how many commands of the open frame are already rendered into framePixels_; a new frame
  // has none.
  framePixelsCommands_ = 0;
}

void SdlEngine::ClearFrame(std::uint32_t color) {
  if (canvas_ != nullptr) canvas_->Clear(color);
}

// Draws in layers: the begin callback, the GUI, the end callback, then the script error on top of
// all. Either callback may release the engine, which resets canvas_, so canvas_ is tested again
// after each.
void SdlEngine::RenderFrame() {
  BusyScope busy(*this);
  // Looks the callback up at each call, so one that was replaced or set to null during the frame
  // takes effect immediately.
  auto call = [this](int id) {
    auto found = callbacks_.find(id);
    if (found != callbacks_.end() && found->second != nullptr) found->second();
  };
  call(kCallbackBeginRender);
  // After a release the end callback must not run, as its engine is already gone for the scripts.
  if (releasePending_) return;
  if (canvas_ != nullptr && State(kStateGui) != 0) {
    // The GUI draws in a clean state, whatever transform, clip or canvas the scripts have set.
    Canvas::DrawState scripts = canvas_->TakeState();
    gui_.Draw(*canvas_, clock_);
    canvas_->RestoreState(std::move(scripts));
  }
  call(kCallbackEndRender);
  if (canvas_ != nullptr && !scriptError_.empty()) {
    Canvas::DrawState scripts = canvas_->TakeState();
    DrawScriptError();
    canvas_->RestoreState(std::move(scripts));
  }
}

// Drops what the scripts made or loaded, while the window, states and callbacks stay. Sprites the
// host created itself are not in scriptSprites_ and survive. Forgetting the complaints lets the
// reloaded scripts' mistakes be logged afresh.
void SdlEngine::ResetForReload() {
  gui_.RemoveAll();
  // The sprites are destroyed before the table is cleared, because the table is the only list of
  // which ones belong to scripts.
  for (const auto& [id, sprite] : scriptSprites_.Items()) DestroySprite(sprite);
  scriptSprites_.Clear();
  images_.Clear();
  fonts_.Clear();
  packs_.clear();
  complaints_.clear();
  if (canvas_ != nullptr) canvas_->EndFrame();
  input_.Clear();
  dragArea_.Clear();
}

// The error panel: the bottom third of the window at most, the text's first lines in white on dark red.
void SdlEngine::DrawScriptError() {
  if (scriptError_.empty() || canvas_ == nullptr) return;
  std::string text;
  for (char c : scriptError_)
    text += c == '\t' ? std::string("    ") : std::string(1, c);  // fonts have no tab
  const FontRequest font{"", 13, false};
  const float margin = 8, width = static_cast<float>(width_) - 2 * margin;
  const TextExtent extent = canvas_->MeasureTextIn(font, text, width);
  // In a 1024 by 768 window the text may take at most 768 / 3 = 256, so the panel is at most 256 +
  // 16 = 272 high and starts at 496. Longer text is cut by the clip below.
  const float height = std::min(extent.height, static_cast<float>(height_) / 3) + 2 * margin;
  const float top = static_cast<float>(height_) - height;
  canvas_->FillRect(0, top, static_cast<float>(width_), height, 0xE0800000);
  canvas_->PushClip(CVXRect(0, top, static_cast<float>(width_), static_cast<float>(height_)));
  canvas_->DrawTextIn(font, text, margin, top + margin, width, TextAlign::kLeft, 0xFFFFFFFF);
  canvas_->PopClip();
}

// The frame is rendered and presented only when it differs from the one the window shows, or the window lost
// it (exposed, resized, restored): an idle hall costs its scripts' callbacks and no pixels.
void SdlEngine::EndFrame() {
  if (canvas_ == nullptr) return;
  canvas_->EndFrame();
  frameOpen_ = false;
  DrawList& frame = canvas_->Frame();
  const bool unchanged = windowShowsLastFrame_ && frame == lastFrame_;
  const bool partlyRendered = framePixelsCommands_ > 0;
  // Rendered once, minimised or not, when it draws into canvases; a list equal to the last draws into none
  // (a canvas drawn into takes a new serial).
  const bool throughPixels = !unchanged && (partlyRendered || frame.DrawsIntoTextures());
  // Suppose a capture had already rendered the first 30 of 50 commands: only commands 30 to 49 are
  // added here. Starting over would repeat draws into canvases and change their contents.
  const bool kept = throughPixels && RenderIntoFramePixels(frame, framePixelsCommands_);
  framePixelsCommands_ = 0;
  // After the swap lastFrame_ holds the new frame, and the old list is emptied for the next one.
  // Everything below must therefore use lastFrame_, not frame.
  std::swap(frame, lastFrame_);
  frame.Clear();
  if (unchanged) {
    // When nothing was rendered early, the flag stays as it was: pixels kept for the last frame
    // fit this equal one as well.
    if (partlyRendered) framePixelsHoldLastFrame_ = false;  // they hold this frame's start only
    return;
  }
  framePixelsHoldLastFrame_ = kept;
  // Cleared before the minimised return, so the first frame after restoring is presented even if
  // nothing changed meanwhile.
  windowShowsLastFrame_ = false;
  if (minimized_) return;
  if (kept) {
    SDL_RenderCopy(renderer_, framePixels_, nullptr, nullptr);
  } else {
    // Reached for plain frames, and also as the fallback when the pixel texture could not be
    // rendered into.
    lastFrame_.Render(renderer_);
  }
  SDL_RenderPresent(renderer_);
  windowShowsLastFrame_ = true;
  ++presentedFrames_;
}

void SdlEngine::Update(float milliseconds) {
  BusyScope busy(*this);
  gui_.Collect();
  // Set before the callback and kept, since RenderFrame passes the same time to the GUI's drawing.
  clock_ = milliseconds;
  auto found = callbacks_.find(kCallbackFrameUpdate);
  if (found != callbacks_.end() && found->second != nullptr) found->second();
}

// Copies a part of the frame, given in screen coordinates, as opaque ARGB pixels. It returns null
// without a window, when the rectangle misses the window, or when reading fails.
std::unique_ptr<CapturedImage> SdlEngine::Capture(const CVXRect& screenRect) {
  if (canvas_ == nullptr) return nullptr;
  const CVXRect window = GetWindowRect();
  // Cut to the window in float first: a rectangle from a script may hold any value.
  auto cut = [](float value, int limit) {
    if (!(value > 0)) return 0;  // NaN too
    return value >= static_cast<float>(limit) ? limit : static_cast<int>(value);
  };
  // Rounds outwards so that partly covered pixels are included. For a window at 100,50 sized 800
  // by 600 and a rectangle from 50.5,60 to 300.2,200, the cut gives left 0, top 10, right 201 and
  // bottom 150: an image of 201 by 140.
  const int left = cut(std::floor(screenRect.left - window.left), width_);
  const int top = cut(std::floor(screenRect.top - window.top), height_);
  const int right = cut(std::ceil(screenRect.right - window.left), width_);
  const int bottom = cut(std::ceil(screenRect.bottom - window.top), height_);
  if (right <= left || bottom <= top) return nullptr;
  auto image = std::make_unique<CapturedImage>();
  image->width = right - left;
  image->height = bottom - top;
  image->pixels.resize(static_cast<std::size_t>(image->width) * image->height);
  // Read from the frame's pixels, not the window: a presented back buffer is undefined, and a full-screen
  // window holds the frame scaled.
  if (!UpdateFramePixels()) return nullptr;
  const SDL_Rect area{left, top, image->width, image->height};
  SDL_Texture* const previous = SDL_GetRenderTarget(renderer_);
  bool read = SDL_SetRenderTarget(renderer_, framePixels_) == 0;
  if (read) {
    read = SDL_RenderReadPixels(renderer_, &area, SDL_PIXELFORMAT_ARGB8888, image->pixels.data(),
                                image->width * 4) == 0;
  }
  // Restored even when reading failed, or later drawing would land in framePixels_.
  SDL_SetRenderTarget(renderer_, previous);
  if (!read) return nullptr;
  for (std::uint32_t& pixel : image->pixels) pixel |= 0xFF000000u;
  return image;
}

// Brings framePixels_ up to date for a capture; the canvas must exist. In an open frame only the
// new commands are rendered: a capture at 30 commands renders 0 to 29, another at 45 renders 30 to
// 44, and EndFrame adds the rest.
bool SdlEngine::UpdateFramePixels() {
  if (frameOpen_) {
    const DrawList& frame = canvas_->Frame();
    if (!RenderIntoFramePixels(frame, framePixelsCommands_)) return false;
    framePixelsCommands_ = frame.size();
    return true;
  }
  return KeepLastFramePixels();
}

// Makes framePixels_ hold the last finished frame, doing the work once until EndFrame replaces
// that frame. A failure leaves the flag false, so the next call tries again.
bool SdlEngine::KeepLastFramePixels() {
  if (framePixelsHoldLastFrame_) return true;
  // What the window shows, when its surface holds it (the software renderer draws some of it itself); else
  // the last frame rendered again: EndFrame kept the pixels of one that draws into canvases, so this one
  // draws into none and rendering it again draws what it drew.
  SDL_Surface* shown = windowShowsLastFrame_ ? DrawList::DirectSurface(renderer_) : nullptr;
  // The empty list draws no commands; the call is made for its preparation of the texture, which
  // may not exist yet.
  if (shown != nullptr && RenderIntoFramePixels(DrawList(), 0)) {
    // SDL queues render commands. They are run now so that none of them lands on the texture after
    // the window's pixels have been copied in.
    SDL_RenderFlush(renderer_);
    framePixelsHoldLastFrame_ = SDL_UpdateTexture(framePixels_, nullptr, shown->pixels, shown->pitch) == 0;
  } else {
    framePixelsHoldLastFrame_ = RenderIntoFramePixels(lastFrame_, 0);
  }
  return framePixelsHoldLastFrame_;
}

// Renders the list from command first onwards into the frame texture, creating it on first use,
// and puts the previous render target back. False means the texture could not be created or
// targeted.
bool SdlEngine::RenderIntoFramePixels(const DrawList& list, std::size_t first) {
  if (framePixels_ == nullptr) {
    framePixels_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width_, height_);
    if (framePixels_ == nullptr) return false;
    // Copying to the window must replace its pixels; blending would mix in whatever the back
    // buffer held.
    SDL_SetTextureBlendMode(framePixels_, SDL_BLENDMODE_NONE);
  }
  SDL_Texture* const previous = SDL_GetRenderTarget(renderer_);
  if (SDL_SetRenderTarget(renderer_, framePixels_) != 0) return false;
  // Only a list rendered from its start begins afresh; a continuation needs the pixels of the
  // commands before it.
  list.Render(renderer_, first == 0, first);
  SDL_SetRenderTarget(renderer_, previous);
  return true;
}

bool SdlEngine::SaveImage(const CapturedImage& image, std::string_view ansiName) {
  if (ansiName.empty()) return false;
  return SaveJpeg(image, platform::ResolveFromCurrent(platform::AnsiToUtf8(ansiName)));
}

void SdlEngine::PrintScreen() {
  const CVXRect window = GetWindowRect();
  const std::unique_ptr<CapturedImage> image = Capture(window);
  if (image == nullptr) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::filesystem::path path = platform::Resolve(ScreenshotName(local));
  std::error_code error;
  // Its error is not looked at, because a missing directory makes SaveJpeg fail, and that is
  // logged below.
  std::filesystem::create_directories(path.parent_path(), error);
  if (!SaveJpeg(*image, path)) {
    CVXLogManager::GetSingletonPtr()->LogMessage("screenshot not written: " + path.string(), LML_NORMAL);
  }
}

// The engine owns the sprite, and the pointer stays valid while others are added because each
// sprite has its own allocation. It ends with DestroySprite or with the window. Without a window
// or a loadable image the result is null.
Sprite* SdlEngine::CreateSprite(std::u16string_view texture, float x, float y, float w, float h) {
  SharedTexture image = Image(platform::WideToAnsi(texture));
  if (image == nullptr) return nullptr;
  sprites_.push_back(std::make_unique<EngineSprite>(std::move(image), CVXRect(x, y, x + w, y + h)));
  return sprites_.back().get();
}

// Counts the whole frames that fit beside each other from the first frame's left edge: a texture
// 200 wide with frames of 64 from 0 gives 3.125, so 3.
int EngineSprite::Columns() const {
  const float width = first_.GetWidth();
  // Written as a negation so that NaN is refused along with zero and negative widths, before the
  // division.
  if (!(width >= 1)) return 0;
  return static_cast<int>(
      std::clamp((static_cast<float>(texture_->width) - first_.left) / width, 0.0f, 1e6f));
}

int EngineSprite::FrameCount() const {
  const float height = first_.GetHeight();
  if (!(height >= 1)) return 0;
  const auto rows =
      static_cast<int>(std::clamp((static_cast<float>(texture_->height) - first_.top) / height, 0.0f, 1e6f));
  // Both factors can reach 1e6, and their product of 1e12 does not fit 32 bits, so it is formed in
  // 64 bits and capped.
  return static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(Columns()) * rows, INT32_MAX));
}

// Frames are numbered row by row. With 4 columns of 64 by 32 frames from 0,0, index 6 is column 2
// of row 1, at 128,32. Positions are counted from first_, not from the current source, so repeated
// calls do not drift.
bool EngineSprite::SetFrame(int index) {
  if (index < 0 || index >= FrameCount()) return false;
  // At least 1 here: an index below FrameCount means the grid is not empty, so the division and
  // remainder are defined.
  const int columns = Columns();
  const float x = first_.left + first_.GetWidth() * static_cast<float>(index % columns);
  const float y = first_.top + first_.GetHeight() * static_cast<float>(index / columns);
  SetSource(CVXRect(x, y, x + first_.GetWidth(), y + first_.GetHeight()));
  return true;
}

// A null or unknown pointer matches nothing and is ignored.
void SdlEngine::DestroySprite(Sprite* sprite) {
  std::erase_if(sprites_, [sprite](const auto& owned) { return owned.get() == sprite; });
}

void SdlEngine::DrawSprite(Sprite* sprite, float x, float y, float rotation, float xScale, float yScale) {
  if (sprite == nullptr || canvas_ == nullptr) return;
  // The cast is unchecked, so the sprite must be one that CreateSprite returned.
  const auto* own = static_cast<const EngineSprite*>(sprite);
  // A vertical scale of 0 stands for the same scale as the horizontal one.
  if (yScale == 0) yScale = xScale;
  canvas_->DrawTransformed(own->texture(), own->Source(), own->HotSpotX(), own->HotSpotY(), x, y, rotation,
                           xScale, yScale, own->GetColor(), own->Blend() == SpriteBlend::kAdditive);
}

// Draws many copies with one texture, source, hot spot and blend mode. Unlike DrawSprite, it does
// not pass on the sprite's own colour.
void SdlEngine::DrawSprites(Sprite* sprite, std::span<const SpriteInstance> instances) {
  if (sprite == nullptr || canvas_ == nullptr) return;
  const auto* own = static_cast<const EngineSprite*>(sprite);
  canvas_->DrawBatch(own->texture(), own->Source(), own->HotSpotX(), own->HotSpotY(), instances,
                     own->Blend() == SpriteBlend::kAdditive);
}

void SdlEngine::SetSmallIcon(std::span<const std::uint8_t> image) {
  ReplaceIcon(icon_, image);
}

void SdlEngine::SetLargeIcon(std::span<const std::uint8_t> image) {
  ReplaceIcon(largeIcon_, image);
}

// Decodes before freeing, so an unreadable image leaves the old icon in place.
void SdlEngine::ReplaceIcon(SDL_Surface*& icon, std::span<const std::uint8_t> image) {
  SDL_Surface* decoded = DecodeImage(image.data(), image.size());
  if (decoded == nullptr) return;
  if (icon != nullptr) SDL_FreeSurface(icon);
  icon = decoded;
  ApplyWindowIcons(window_, icon_, largeIcon_);
}

void SdlEngine::SetCaption(std::u16string_view text) {
  title_ = text;
  if (window_ != nullptr) SDL_SetWindowTitle(window_, platform::WideToUtf8(title_).c_str());
}

// Without a receiver the event counts as not consumed.
bool SdlEngine::Deliver(const EngineEvent& event) {
  return receiver_ != nullptr && receiver_->OnEvent(event);
}

bool SdlEngine::DeliverPointer(std::int32_t code, std::intptr_t lParam, float third) {
  EngineEvent event{};
  event.type = kEngineEventMouse;
  event.mouse = {static_cast<float>(PointX(lParam)), static_cast<float>(PointY(lParam)), third, code};
  return Deliver(event);
}

// The receiver's answer is dropped, since the GUI has already acted.
void SdlEngine::RaiseGuiEvent(Widget* sender, Widget* second, GuiEventCode code) {
  EngineEvent event{};
  event.type = kEngineEventGui;
  event.gui = {sender, second, code};
  Deliver(event);
}

// Null means that no edit has the keyboard. SDL places the input method's window by the rectangle,
// so it is set before input starts.
void SdlEngine::TextInputFocus(const CVXRect* editRect) {
  if (window_ == nullptr) return;
  if (editRect == nullptr || State(kStateTextInput) == 0) {
    SDL_StopTextInput();
    return;
  }
  SDL_Rect rect{ToPixel(editRect->left), ToPixel(editRect->top), ToPixel(editRect->GetWidth()),
                ToPixel(editRect->GetHeight())};
  SDL_SetTextInputRect(&rect);
  SDL_StartTextInput();
}

std::u16string SdlEngine::ClipboardText() {
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return {};
  std::u16string wide = platform::Utf8ToWide(text);
  // SDL allocated this text, so it has to be freed by SDL.
  SDL_free(text);
  return wide;
}

void SdlEngine::SetClipboardText(std::u16string_view text) {
  SDL_SetClipboardText(platform::WideToUtf8(text).c_str());
}

// Without a window (and so without fonts) the GUI still lays out, at half the size a character.
float SdlEngine::Advance(char32_t character, int size) {
  const float advance = canvas_ != nullptr ? canvas_->Advance(character, size) : 0;
  // Size 13 without a font gives 6.5, so the layout never sees a zero width for a positive size.
  return advance > 0 ? advance : static_cast<float>(size) / 2;
}

float SdlEngine::LineHeight(int size) {
  const int height = canvas_ != nullptr ? canvas_->LineHeight(FontRequest{"", size, false}) : 0;
  return height > 0 ? static_cast<float>(height) : static_cast<float>(size) + 2;
}

// Handles one window message and tells whether it was consumed; result is written only then. The
// GUI is asked first, and what it declines goes to the host's receiver. The BusyScope keeps the
// engine alive if a handler releases it.
bool SdlEngine::HandleMessage(WindowHandle, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam, std::intptr_t* result) {
  BusyScope busy(*this);
  // Done before any routing, so the input state follows messages that the GUI consumes too.
  input_.Message(message, wParam);
  const bool gui = State(kStateGui) != 0;
  bool consumed = false;
  if (message >= kWmMouseFirst && message <= kWmMouseLast) {
    const auto x = static_cast<float>(PointX(lParam));
    const auto y = static_cast<float>(PointY(lParam));
    // The position is updated before the button is handled, so the GUI judges the press at the
    // current place.
    if (gui) gui_.PointerMove(x, y);
    const bool leftDown = message == kMouseLeftDown || message == kMouseLeftDoubleClick;
    if (gui && message == kMouseWheel &&
        gui_.Wheel(x, y, static_cast<float>(static_cast<std::intptr_t>(wParam)))) {
      consumed = true;
    } else if (gui && leftDown && gui_.PointerDown(x, y)) {
      // Keeps the mouse while the button is down, so a release outside the window still reaches
      // the GUI.
      SDL_CaptureMouse(SDL_TRUE);
      consumed = true;
    } else if (gui && message == kMouseLeftUp && gui_.PointerUp(x, y)) {
      SDL_CaptureMouse(SDL_FALSE);
      consumed = true;
    } else {
      // A press that no widget took moves the keyboard away from the GUI, and then still goes to
      // the host.
      if (leftDown) gui_.SetFocus(0);
      const float third =
          message == kMouseWheel ? static_cast<float>(static_cast<std::intptr_t>(wParam)) : 0.0f;
      consumed = DeliverPointer(static_cast<std::int32_t>(message), lParam, third);
    }
  } else {
    switch (message) {
      case kWmMouseLeave:
        // A point outside the window, so that no widget stays hovered.
        if (gui) gui_.PointerMove(-1, -1);
        break;
      case kWmKeyDown:
      case kWmKeyUp: {
        const EngineEvent::Key key = UnpackKey(static_cast<std::uint16_t>(wParam), lParam);
        const bool taken = gui && (message == kWmKeyDown ? gui_.KeyDown(key.keyCode, key.control != 0,
                                                                        key.alt != 0, key.shift != 0)
                                                         : gui_.KeyUp(key.keyCode, key.alt != 0));
        if (taken) {
          consumed = true;
          break;
        }
        EngineEvent event{};
        event.type = kEngineEventKey;
        event.key = key;
        consumed = Deliver(event);
        break;
      }
      case kWmChar:
        consumed = gui && gui_.Character(static_cast<char16_t>(wParam));
        break;
      case kWmImeComposition:
        // The composition text itself reaches the GUI through PumpEvents, so there is nothing left
        // to do with the message.
        consumed = true;
        break;
      case kWmActivate:
        if (wParam == 0) {
          gui_.Deactivate();
          // The button's release may go to another window, so a drag must not keep the mouse.
          SDL_CaptureMouse(SDL_FALSE);
        }
        break;
      case kWmSize:
        minimized_ = wParam == kSizeMinimized;
        break;
      default:
        break;
    }
  }
  if (consumed && result != nullptr) *result = 0;
  return consumed;
}

// Waits until an event is queued or the deadline passes, and returns true if there is one. The
// null polls leave the event in the queue for PumpEvents. A deadline already past makes this a
// plain check.
bool SdlEngine::WaitForInput(std::chrono::steady_clock::time_point deadline) {
  const auto now = std::chrono::steady_clock::now();
  if (deadline <= now) return SDL_PollEvent(nullptr) != 0;
  if (!DriverHasEventSource()) {
    if (SDL_PollEvent(nullptr) != 0) return true;
    std::unique_lock guard(g_wakeSignal.lock);
    g_wakeSignal.woken.wait_until(guard, deadline, [] { return g_wakeSignal.pending; });
    // Cleared while the lock is still held, so a wake-up arriving from here on counts for the next
    // wait.
    g_wakeSignal.pending = false;
    guard.unlock();
    return SDL_PollEvent(nullptr) != 0;
  }
  // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would give a wait of 0 and make the
  // caller spin until the deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::int64_t>(left, INT32_MAX))) != 0;
}

// Empties SDL's queue, translating each event into window messages. Any message may release the
// engine, so both loops check releasePending_ before taking more.
void SdlEngine::PumpEvents() {
  gui_.Collect();
  const std::uint32_t windowId = window_ != nullptr ? SDL_GetWindowID(window_) : 0;
  BusyScope busy(*this);
  SDL_Event event;
  TranslatedInput input;
  while (!releasePending_ && SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == windowId)
      NoteWindowEvent(event.window.event);
    input.messages.clear();
    input.compositionChanged = false;
    TranslateEvent(event, windowId, input);
    // Handed over before the messages of the same event, so their handlers already see the new
    // composition.
    if (input.compositionChanged) gui_.SetComposition(std::move(input.composition));
    for (const WindowMessage& message : input.messages) {
      // With a hook the host's window procedure gets the message instead, and HandleMessage is not
      // called from here.
      if (hook_) {
        hook_(hwnd_, message);
      } else {
        HandleMessage(hwnd_, message.message, message.wParam, message.lParam, nullptr);
      }
      if (releasePending_) break;
    }
  }
}

// Presents nothing itself: clearing windowShowsLastFrame_ makes the next EndFrame present, even
// when the frame is unchanged.
void SdlEngine::NoteWindowEvent(std::uint8_t event) {
  switch (event) {
    case SDL_WINDOWEVENT_SHOWN:
      // Mapped again after an unmap (iconified by a window manager, hidden by another program): SDL reports
      // the window shown and no longer restored, since showing cleared its own minimised state first.
      minimized_ = false;
      windowShowsLastFrame_ = false;
      break;
    case SDL_WINDOWEVENT_EXPOSED:  // uncovered: the window system may have dropped its pixels
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      windowShowsLastFrame_ = false;
      break;
    default:
      break;
  }
}

void SdlEngine::WindowCommand(vx2d::WindowCommand command) {
  if (window_ == nullptr) return;
  switch (command) {
    case WindowCommand::kShow:
      SDL_ShowWindow(window_);
      // Showing alone would leave a minimised window minimised.
      SDL_RestoreWindow(window_);
      SDL_RaiseWindow(window_);
      break;
    case WindowCommand::kShowNoActivate:
      SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
      SDL_ShowWindow(window_);
      // Reset straight away, so that later shows activate the window again.
      SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
      break;
    case WindowCommand::kHide:
      SDL_HideWindow(window_);
      break;
    case WindowCommand::kMinimize:
      SDL_MinimizeWindow(window_);
      break;
    case WindowCommand::kRestore:
      SDL_RestoreWindow(window_);
      break;
    case WindowCommand::kRaise:
      SDL_RaiseWindow(window_);
      break;
    case WindowCommand::kFlash:
      SDL_FlashWindow(window_, SDL_FLASH_UNTIL_FOCUSED);
      break;
  }
}

// The position is the window's, but the size is the engine's own width_ and height_, even in full
// screen. Without a window the rectangle is empty.
CVXRect SdlEngine::GetWindowRect() const {
  if (window_ == nullptr) return {};
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  return CVXRect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width_),
                 static_cast<float>(y + height_));
}

void SdlEngine::MoveWindow(int x, int y) {
  // Remembered so that a move made before Init decides where the window is created.
  place_ = {x, y};
  if (window_ != nullptr) SDL_SetWindowPosition(window_, x, y);
}

unsigned long SdlEngine::NativeWindow() const {
  if (window_ == nullptr) return 0;
  SDL_SysWMinfo info;
  // SDL reads this version to know the struct's layout and refuses the call if it is not filled
  // in.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
  return 0;
}

void SdlEngine::PointerPosition(int* x, int* y) const {
  SDL_GetMouseState(x, y);
}

// A widget that takes the pointer wins over the drag area, so buttons inside it can still be
// clicked.
bool SdlEngine::InDragArea(float x, float y) const {
  return !dragArea_.IsClean() && dragArea_.Contains(x, y) && !gui_.TakesPointerAt(x, y);
}

bool SdlEngine::SetCursorImage(std::string_view ansiName, int hotX, int hotY) {
  if (window_ == nullptr) return false;
  std::string bytes;
  if (!Read(ansiName, bytes)) return false;
  SDL_Surface* surface = DecodeImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (surface == nullptr) return false;
  // The hot spot is kept inside the image: 40 on a cursor 32 wide becomes 31.
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, std::clamp(hotX, 0, surface->w - 1),
                                             std::clamp(hotY, 0, surface->h - 1));
  SDL_FreeSurface(surface);
  if (cursor == nullptr) return false;
  // The new cursor is put in use before the old one is freed, so SDL is not left without its
  // current cursor in between. On the failures above, the old one simply stays.
  SDL_SetCursor(cursor);
  if (cursor_ != nullptr) SDL_FreeCursor(cursor_);
  cursor_ = cursor;
  return true;
}

bool SdlEngine::SetSystemCursor(int kind) {
  // Callers pass kind as an index into this table, so its order is part of the interface.
  constexpr SDL_SystemCursor kCursors[] = {SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_HAND,
                                           SDL_SYSTEM_CURSOR_IBEAM,   SDL_SYSTEM_CURSOR_WAIT,
                                           SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_NO};
  if (window_ == nullptr || kind < 0 || kind >= static_cast<int>(std::size(kCursors))) return false;
  SDL_Cursor* cursor = SDL_CreateSystemCursor(kCursors[kind]);
  if (cursor == nullptr) return false;
  SDL_SetCursor(cursor);
  if (cursor_ != nullptr) SDL_FreeCursor(cursor_);
  cursor_ = cursor;
  return true;
}

void SdlEngine::Complain(std::string_view function, std::string_view problem) {
  std::string line = "VXEngine." + std::string(function) + ": " + std::string(problem);
  // Inserting doubles as the test for a repeat: a line already in the set is dropped, so a mistake
  // made in every frame does not flood the log.
  if (!complaints_.insert(line).second) return;
  if (complaints_.size() > 1000) return;  // a script that makes up new mistakes endlessly
  CVXLogManager::GetSingletonPtr()->LogMessage(line + " (logged once)", LML_NORMAL);
}

// Returns null once Release has been called, even if the object itself is still waiting to be
// deleted.
SdlEngine* SdlEngine::FromScriptId(std::int32_t id) {
  auto found = LiveEngines().find(id);
  return found == LiveEngines().end() ? nullptr : found->second;
}

}  // namespace vx2d
