#include "hall/media/music.h"

#include <alsa/asoundlib.h>
#include <gst/gst.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "hall/media/wav_file.h"
#include "libs/2dengine/log_manager.h"

#include "platform/debug_trace.h"
#include "platform/text.h"

namespace {

constexpr guint kPlayAudioOnly = 1u << 1;  // playbin's "audio" flag alone: no video, no subtitles

// How long the start-up preroll may take before the first sound's own preroll goes ahead without it.
constexpr GstClockTime kStartUpLimit = 60 * GST_SECOND;

// ALSA's complaints (a machine without a sound card has many while the outputs are tried) go to the log at
// the lowest level instead of standard error.
void LogAlsaMessage(const char* file, int line, const char* function, int error, const char* format, ...) {
  char text[1024];
  std::va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::string message = std::string("ALSA: ") + text + " (" + (function ? function : "") + ", " +
                        (file ? file : "") + ":" + std::to_string(line) + ")";
  if (error != 0) message += std::string(": ") + snd_strerror(error);
  CVXLogManager::GetSingletonPtr()->LogMessage(message, LML_TRIVIAL);
}

// The system's audio output; autoaudiosink itself plays into a fake sink when no device works, and a
// fakesink that keeps time stands in when even autoaudiosink is missing.
GstElement* MakeAudioSink() {
  if (GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr)) return sink;
  GstElement* silent = gst_element_factory_make("fakesink", nullptr);
  if (silent != nullptr) g_object_set(silent, "sync", TRUE, nullptr);
  return silent;
}

// A short silent sound (10 ms).
std::string SilentWav() {
  const std::vector<std::int16_t> silence(80, 0);
  return media::MonoPcmWav(silence, 8000);
}

// Hands the silent file to the start-up pipeline's source, then ends its stream.
void FeedSilence(GstElement*, GstElement* source, gpointer) {
  const std::string wav = SilentWav();
  GstBuffer* buffer = gst_buffer_new_memdup(wav.data(), wav.size());
  GstFlowReturn flow = GST_FLOW_OK;
  g_signal_emit_by_name(source, "push-buffer", buffer, &flow);
  gst_buffer_unref(buffer);
  g_signal_emit_by_name(source, "end-of-stream", &flow);
}

// The first preroll of a process loads the plugins, probes every audio output and builds the type finders'
// tables: on a loaded machine that takes seconds, which belong to no file. One silent sound from memory
// prerolls through the same kind of pipeline once, so that each file's preroll bound measures that file.
// Its result does not matter: a sound that then fails fails on its own.
void PrerollOnceFromMemory() {
  GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
  if (pipeline == nullptr) return;
  g_object_set(pipeline, "uri", "appsrc://", "flags", kPlayAudioOnly, nullptr);
  if (GstElement* sink = MakeAudioSink()) g_object_set(pipeline, "audio-sink", sink, nullptr);
  g_signal_connect(pipeline, "source-setup", G_CALLBACK(FeedSilence), nullptr);
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  gst_element_get_state(pipeline, nullptr, nullptr, kStartUpLimit);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

bool GStreamerReady() {
  static const bool ready = [] {
    snd_lib_error_set_handler(&LogAlsaMessage);
    if (gst_init_check(nullptr, nullptr, nullptr) == FALSE) return false;
    // OpenAL's sink only reaches the outputs that the sound servers' and ALSA's own sinks reach first, and
    // writes its failures to standard error: the automatic choice leaves it out.
    if (GstPluginFeature* openal = gst_registry_lookup_feature(gst_registry_get(), "openalsink")) {
      gst_plugin_feature_set_rank(openal, GST_RANK_NONE);
      gst_object_unref(openal);
    }
    PrerollOnceFromMemory();
    return true;
  }();
  return ready;
}

void TraceRemoved() {
  DebugTrace(u"\n\n删除文件:\n\n- - - - - - - - - - - - - - - - - - - -\n\n");
}

}  // namespace

// One loaded sound: its pipeline and the two flags scripts see.
class CVXMusic {
 public:
  explicit CVXMusic(GstElement* pipeline) : pipeline_(pipeline), bus_(gst_element_get_bus(pipeline)) {}
  ~CVXMusic() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);  // ends the streaming threads
    gst_object_unref(bus_);
    gst_object_unref(pipeline_);
  }
  CVXMusic(const CVXMusic&) = delete;
  CVXMusic& operator=(const CVXMusic&) = delete;

  void Start() {
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    playing = true;
  }
  void Halt() {
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    playing = false;
  }
  void Rewind() {
    gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
  }
  void ToNull() {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    playing = false;
  }
  // The pending end or error, if any, without waiting; messages of other kinds before it are dropped so that
  // the bus never grows.
  GstMessageType TakeEvent() {
    GstMessage* message =
        gst_bus_pop_filtered(bus_, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message == nullptr) return GST_MESSAGE_UNKNOWN;
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    gst_message_unref(message);
    return type;
  }

  bool playing = false;
  bool looping = false;

 private:
  GstElement* pipeline_;
  GstBus* bus_;
};

CVXMusicTable& CVXMusicTable::Instance() {
  static CVXMusicTable table;
  return table;
}

CVXMusicTable::CVXMusicTable() = default;
CVXMusicTable::~CVXMusicTable() = default;

std::optional<std::int32_t> CVXMusicTable::Create(const std::filesystem::path& file) {
  // Only regular files: the file source would wait on a named pipe inside the state change.
  std::error_code error;
  if (!GStreamerReady() || !std::filesystem::is_regular_file(file, error)) return std::nullopt;
  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  if (uri == nullptr) return std::nullopt;
  GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
  if (pipeline == nullptr) {
    g_free(uri);
    return std::nullopt;
  }
  GstElement* sink = MakeAudioSink();
  g_object_set(pipeline, "uri", uri, "flags", kPlayAudioOnly, nullptr);
  if (sink != nullptr) g_object_set(pipeline, "audio-sink", sink, nullptr);
  g_free(uri);
  auto sound = std::make_unique<CVXMusic>(pipeline);

  // Preroll decides: the file must reach PAUSED and hold at least one audio stream (a file without decodable
  // audio can preroll with only a warning).
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  GstState state = GST_STATE_NULL;
  const GstStateChangeReturn result =
      gst_element_get_state(pipeline, &state, nullptr, kPrerollTimeoutMs * GST_MSECOND);
  gint audioStreams = 0;
  if (result == GST_STATE_CHANGE_SUCCESS) g_object_get(pipeline, "n-audio", &audioStreams, nullptr);
  if (result != GST_STATE_CHANGE_SUCCESS || state != GST_STATE_PAUSED || audioStreams < 1)
    return std::nullopt;
  sound->TakeEvent();  // nothing of the preroll is a playback event

  const std::int32_t id = ++nextId_;
  sounds_[id] = std::move(sound);
  DebugTrace(u"\n\n添加文件:\n\n%s++++++++++++++++++++++++++++++++++\n\n",
             platform::Utf8ToWide(file.string()).c_str());
  return id;
}

CVXMusic* CVXMusicTable::Find(std::int32_t id) const {
  const auto found = sounds_.find(id);
  return found == sounds_.end() ? nullptr : found->second.get();
}

void CVXMusicTable::Erase(std::int32_t id, bool trace) {
  if (sounds_.erase(id) != 0 && trace) TraceRemoved();
}

void CVXMusicTable::Play(std::int32_t id, bool soundEffectsOn) {
  CVXMusic* sound = Find(id);
  if (sound == nullptr) return;
  if (soundEffectsOn) {
    sound->Start();
  } else {
    Remove(id);
  }
}

void CVXMusicTable::LoopPlay(std::int32_t id, bool backgroundMusicOn) {
  CVXMusic* sound = Find(id);
  if (sound == nullptr || !backgroundMusicOn) return;
  sound->looping = true;
  sound->Start();
}

void CVXMusicTable::Stop(std::int32_t id) {
  if (CVXMusic* sound = Find(id)) sound->Halt();
}

bool CVXMusicTable::IsPlaying(std::int32_t id) const {
  const CVXMusic* sound = Find(id);
  return sound != nullptr && sound->playing;
}

void CVXMusicTable::PlayLooping() {
  for (const auto& [id, sound] : sounds_) {
    if (sound->looping) sound->Start();
  }
}

void CVXMusicTable::Remove(std::int32_t id) {
  Erase(id, true);
}

void CVXMusicTable::Clear() {
  sounds_.clear();
}

void CVXMusicTable::Update(bool hallWindowHasFocus, bool backgroundMusicOn) {
  std::vector<std::int32_t> finished;
  for (const auto& [id, sound] : sounds_) {
    const GstMessageType event = sound->TakeEvent();
    if (event == GST_MESSAGE_EOS && sound->looping) {
      sound->Rewind();
    } else if (event == GST_MESSAGE_EOS || (event == GST_MESSAGE_ERROR && !sound->looping)) {
      finished.push_back(id);
    } else if (event == GST_MESSAGE_ERROR) {
      sound->ToNull();  // a looping sound that failed stays loaded, silent, until played again
    }
  }
  for (const std::int32_t id : finished) Erase(id, true);

  if (hallWindowHasFocus) {
    if (!hadFocus_ && backgroundMusicOn) {
      PlayLooping();
      hadFocus_ = true;
    }
  } else if (hadFocus_) {
    std::erase_if(sounds_, [](const auto& entry) {
      if (!entry.second->looping) return true;
      entry.second->Halt();
      return false;
    });
    hadFocus_ = false;
  }
}
