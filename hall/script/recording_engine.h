// A stand-in engine for tests of the script host: it records the calls it gets, reads files from the packs it
// is given (through the hall's real pack opener) or from entries the test puts in, and registers a small
// `Test` table so scripts can report what they saw.
#pragma once

#include <lua.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hall/engine/engine.h"
#include "libs/luabind/lua_helpers.h"

// Records stand in the order the calls came in. An instance lives on the heap and ends through
// Release, while the log lives on with whoever else holds it.
class RecordingEngine : public vx2d::Engine {
 public:
  // `value` stays 0 for calls without a number, so a noted 0 and no value look the same.
  struct Record {
    std::string call;
    double value = 0;
  };

  // Where the destructor reports; tests keep the engine's record past Release.
  explicit RecordingEngine(std::shared_ptr<std::vector<Record>> log, bool initSucceeds = true)
      : log_(std::move(log)), initSucceeds_(initSucceeds) {}

  // Putting a name again replaces its bytes and ends the validity of pointers ReadFile gave out
  // for it.
  void Put(std::string name, std::string bytes) { files_[std::move(name)] = std::move(bytes); }
  IEventReceiver* receiver() const { return receiver_; }
  vx2d::WindowMessageHook& hook() { return hook_; }
  const std::u16string& caption() const { return caption_; }
  const std::u16string& sentText() const { return sentText_; }

  void Release() override {
    // Noted before the delete, because `log_` is gone with the object afterwards.
    Note("Release");
    delete this;
  }
  bool Init(WindowHandle) override {
    Note("Init");
    return initSucceeds_;
  }
  void SendText(std::u16string_view text) override {
    sentText_ = text;
    Note("SendText");
  }
  void SetEventReceiver(IEventReceiver* receiver) override {
    receiver_ = receiver;
    Note("SetEventReceiver");
  }
  void RegisterFunctions(lua_State* L) override {
    // The pair of nulls ends the list, as luaL_Reg lists require; Noop returns no values to Lua.
    static const luaL_Reg functions[] = {{"Noop", [](lua_State*) { return 0; }}, {nullptr, nullptr}};
    luabind::RegisterTable(L, "Test", functions);
    Note("RegisterFunctions");
  }
  // The id becomes part of the name and the value stands beside it: SetState(5, 1) is noted as
  // "SetState5" with 1.
  void SetState(int id, int value) override { Note("SetState" + std::to_string(id), value); }
  void SetCallback(int id, EngineCallback function) override {
    // A later function for the same id replaces the earlier one; a null one is stored too and
    // skipped by Invoke.
    callbacks_[id] = function;
    Note("SetCallback" + std::to_string(id));
  }
  void SetValue(int id, int value) override { Note("SetValue" + std::to_string(id), value); }
  void SetText(int id, std::u16string_view) override { Note("SetText" + std::to_string(id)); }
  void Notify(int code) override { Note("Notify", code); }
  const std::uint8_t* ReadResource(std::string_view, std::uint32_t*) override { return nullptr; }
  void ReleaseResource(const std::uint8_t*) override {}
  bool AddPack(const std::u16string& path) override {
    Note("AddPack");
    // A pack that cannot be opened is left out but still reported as added, so tests need to write
    // only the packs they use.
    if (auto source = hall_engine::VxpPackOpener()(path)) packs_.push_back(std::move(source));
    return true;
  }
  bool ReadFile(std::string_view name, const std::uint8_t** data, std::uint32_t* size) override {
    // Packs are asked in the order they were added and the first one with the name wins; entries
    // from Put come last. Reads are not noted.
    for (const auto& pack : packs_) {
      if (pack->Read(name, data, size)) return true;
    }
    // The caller gets a pointer into the map's own string, not a copy, so it must not free it.
    const auto found = files_.find(std::string(name));
    if (found == files_.end()) return false;
    *data = reinterpret_cast<const std::uint8_t*>(found->second.data());
    *size = static_cast<std::uint32_t>(found->second.size());
    return true;
  }
  void ClearFrame(std::uint32_t) override { Note("ClearFrame"); }
  void EndFrame() override { Note("EndFrame"); }
  void BeginFrame(int) override { Note("BeginFrame"); }
  void PrintScreen() override { Note("PrintScreen"); }
  std::unique_ptr<vx2d::CapturedImage> Capture(const CVXRect&) override { return nullptr; }
  bool SaveImage(const vx2d::CapturedImage&, std::string_view) override { return false; }
  vx2d::Sprite* CreateSprite(std::u16string_view, float, float, float, float) override { return nullptr; }
  void DrawSprite(vx2d::Sprite*, float, float, float, float, float) override {}
  // Icons are noted with their width, read from the BMP header.
  void SetSmallIcon(std::span<const std::uint8_t> image) override { Note("SetSmallIcon", BmpWidth(image)); }
  void SetLargeIcon(std::span<const std::uint8_t> image) override { Note("SetLargeIcon", BmpWidth(image)); }
  void SetCaption(std::u16string_view text) override {
    caption_ = text;
    Note("SetCaption");
  }
  void RenderFrame() override {
    Note("RenderFrame");
    // Both callbacks run whatever the first one answers, so a frame can leave two "callback-false"
    // records.
    Invoke(kCallbackBeginRender);
    Invoke(kCallbackEndRender);
  }
  void Update(float milliseconds) override {
    Note("Update", milliseconds);
    Invoke(kCallbackFrameUpdate);
  }
  bool HandleMessage(WindowHandle, std::uint32_t message, std::uintptr_t, std::intptr_t,
                     std::intptr_t*) override {
    // Only the message number is kept. False is returned and the result pointer is left unwritten.
    Note("HandleMessage", message);
    return false;
  }
  void DestroySprite(vx2d::Sprite*) override {}
  void SetPackOpener(vx2d::PackOpener) override {}
  void SetWindowMessageHook(vx2d::WindowMessageHook hook) override { hook_ = std::move(hook); }
  // Returns at once instead of waiting for the given time.
  bool WaitForInput(std::chrono::steady_clock::time_point) override { return false; }
  void PumpEvents() override {}
  void WindowCommand(vx2d::WindowCommand command) override {
    Note("WindowCommand", static_cast<int>(command));
  }
  CVXRect GetWindowRect() const override { return {}; }
  // Only the sum is kept: (0, 0) and (5, -5) both read 0.
  void MoveWindow(int x, int y) override { Note("MoveWindow", x + y); }
  unsigned long NativeWindow() const override { return 0; }
  const std::u16string& Composition() const override { return caption_; }
  // As the real engine: the packs go with what the scripts made.
  void ResetForReload() override {
    Note("ResetForReload");
    // Entries from Put, the callbacks, the receiver and the hook stay, so a test need not set them
    // again after a reload.
    packs_.clear();
  }
  void ShowScriptError(std::u16string_view text) override {
    // Notes the length in UTF-16 units, not the text.
    Note("ShowScriptError", static_cast<double>(text.size()));
  }

 private:
  // Private, so a local variable or a plain `delete` outside the class does not compile and
  // Release stays the way out.
  ~RecordingEngine() override = default;

  void Note(std::string call, double value = 0) { log_->push_back({std::move(call), value}); }
  static int BmpWidth(std::span<const std::uint8_t> image) {
    // The width is the little-endian number in bytes 18 to 21 of a BMP, hence the minimum of 22
    // bytes; 16, 0, 0, 0 gives 16, and a shorter image gives 0.
    return image.size() < 22 ? 0 : image[18] | image[19] << 8 | image[20] << 16 | image[21] << 24;
  }
  void Invoke(int id) {
    // An id without a function leaves no record at all, unlike a function that answers false.
    if (const auto found = callbacks_.find(id); found != callbacks_.end() && found->second != nullptr) {
      // The function runs before its answer is noted, so engine calls it makes stand ahead of the
      // answer in the log.
      Note(found->second() ? "callback-true" : "callback-false", id);
    }
  }

  std::shared_ptr<std::vector<Record>> log_;
  bool initSucceeds_;
  // Not owned; the engine only keeps the pointer for tests to compare.
  IEventReceiver* receiver_ = nullptr;
  vx2d::WindowMessageHook hook_;
  std::map<int, EngineCallback> callbacks_;
  std::map<std::string, std::string> files_;
  std::vector<std::unique_ptr<vx2d::IPackSource>> packs_;
  std::u16string caption_;
  std::u16string sentText_;
};
