// The music table: sounds loaded from media files, each its own GStreamer playbin, by integer id (2, 3, 4 ...
// never reused; Clear keeps the numbering). Played once or in a loop, maintained on every tick of the main
// loop: finished one-shot sounds are discarded, finished looping sounds start again, and the looping
// background music pauses while the hall window has lost the focus.
//
//   Create (prerolled, an audio stream found) --> loaded --Play/LoopPlay--> playing --Stop--> loaded
//   playing --end--> one-shot: removed; looping: rewound, plays on
//   playing --error--> NULL state (one-shot: removed)          Remove, Clear --> NULL state, gone
//
// A machine without an audio device plays into a silent sink that keeps time, so sounds still end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

class CVXMusic;

class CVXMusicTable {
 public:
  // How long Create waits for a file to preroll.
  static constexpr int kPrerollTimeoutMs = 3000;

  static CVXMusicTable& Instance();

  CVXMusicTable();
  ~CVXMusicTable();
  CVXMusicTable(const CVXMusicTable&) = delete;
  CVXMusicTable& operator=(const CVXMusicTable&) = delete;

  // A new sound of the file when it prerolls with an audio stream; nothing otherwise (no id is used up).
  std::optional<std::int32_t> Create(const std::filesystem::path& file);
  // With sound effects on: starts the sound. With them off: removes it.
  void Play(std::int32_t id, bool soundEffectsOn);
  // With background music on: marks the sound looping and starts it. Off: nothing.
  void LoopPlay(std::int32_t id, bool backgroundMusicOn);
  void Stop(std::int32_t id);
  bool IsPlaying(std::int32_t id) const;
  // Starts every looping sound.
  void PlayLooping();
  void Remove(std::int32_t id);
  void Clear();
  // One tick: at most one pending end or error per sound, then the focus rule.
  void Update(bool hallWindowHasFocus, bool backgroundMusicOn);

  std::size_t Count() const { return sounds_.size(); }

 private:
  CVXMusic* Find(std::int32_t id) const;
  void Erase(std::int32_t id, bool trace);

  std::map<std::int32_t, std::unique_ptr<CVXMusic>> sounds_;
  std::int32_t nextId_ = 1;
  bool hadFocus_ = false;
};
