/*
 * Finds the scene folders, reads their settings and lays out one working folder for the hall and
 * one for LÖVE, so that both programs can show the same scene. FindScenes checks each folder and
 * fills a Scene through ParseSceneConf; the two Prepare functions then take that Scene. Each
 * writes its program's script first, then the shared image, then the scene's remaining files.
 * Failures come back as false with a message that names the scene or folder.
 */
#include "scene.h"

#include <SDL.h>
#include <SDL_image.h>
#include <lua.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "hall/res/pack_writer.h"

namespace sidebyside {
namespace {

namespace fs = std::filesystem;

// Each scene must have these files. They are left out of the plain copy, because the Prepare
// functions handle the scripts themselves and the settings are only for the harness.
constexpr const char* kOwnFiles[] = {"hall.lua", "main.lua", "scene.conf"};

// The carriage return counts as blank, so files with Windows line ends parse alike. Blanks inside
// the text stay.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool ReadText(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The whole text must be a number: "12x", an empty text or a leading blank fails. The base applies
// to integers only.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  const char* end = text.data() + text.size();
  std::from_chars_result parsed;
  if constexpr (std::is_floating_point_v<Number>) {
    parsed = std::from_chars(text.data(), end, value);
  } else {
    parsed = std::from_chars(text.data(), end, value, base);
  }
  return parsed.ec == std::errc() && parsed.ptr == end;
}

// The shared images every scene may use, made here so that both programs read the same bytes:
// dot.png, a white 16 x 16 disc with a soft edge, for tinted sprites.
bool WriteSharedImages(const fs::path& folder) {
  constexpr int kSize = 16;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return false;
  auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - kSize / 2.0f;
      const float dy = static_cast<float>(y) + 0.5f - kSize / 2.0f;
      // Distance from the pixel's centre to the rim, used as alpha between 0 and 1. Pixel (8, 0)
      // lies about 7.52 from the middle, so its edge is 0.48 and its alpha 123; a corner pixel
      // lies outside and gets 0.
      const float edge = kSize / 2.0f - SDL_sqrtf(dx * dx + dy * dy);
      const float alpha = edge >= 1 ? 1 : edge <= 0 ? 0 : edge;
      // The pitch is in bytes and a pixel takes four, hence the division.
      pixels[y * surface->pitch / 4 + x] =
          SDL_MapRGBA(surface->format, 255, 255, 255, static_cast<Uint8>(alpha * 255.0f + 0.5f));
    }
  }
  const bool written = IMG_SavePNG(surface, (folder / "dot.png").c_str()) == 0;
  SDL_FreeSurface(surface);
  return written;
}

// Runs after the shared images are written, so a scene with its own dot.png replaces the shared
// one.
bool CopyOtherFiles(const Scene& scene, const fs::path& folder, std::string& error) {
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(scene.folder, failure)) {
    const std::string name = entry.path().filename().string();
    if (std::find(std::begin(kOwnFiles), std::end(kOwnFiles), name) != std::end(kOwnFiles)) continue;
    fs::copy(entry.path(), folder / name, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             failure);
    // Stops at once, because the next successful copy would clear the error code and hide the
    // failure.
    if (failure) break;
  }
  if (failure) error = "scene " + scene.name + ": its files cannot be copied: " + failure.message();
  return !failure;
}

// The Lua 5.1 chunk of a script, as vxpack compiles it; false with Lua's message when it does not compile.
bool Compile(const std::string& source, const std::string& chunkName, std::string& chunk,
             std::string& error) {
  // A bare state without libraries is enough: the script is compiled here and not run.
  lua_State* L = luaL_newstate();
  const bool compiled = luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) == 0;
  if (compiled) {
    // Lua hands the chunk over in several pieces, so the writer appends; `chunk` must be empty at
    // the start. Returning 0 tells Lua to go on.
    lua_dump(
        L,
        [](lua_State*, const void* bytes, std::size_t size, void* out) {
          static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
          return 0;
        },
        &chunk);
  } else {
    // Copied before the state is closed, since Lua owns the message.
    error = lua_tostring(L, -1);
  }
  lua_close(L);
  return compiled;
}

}  // namespace

// Values go straight into the scene, so after a failure it may be partly filled. A repeated key
// takes the last value, and an unknown key is an error, which catches misspellings.
bool ParseSceneConf(std::string_view text, Scene& scene, std::string& error) {
  std::istringstream lines{std::string(text)};
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    // Only the first "=" separates, so a value may contain more of them. Without one the whole
    // line becomes the key and is rejected below.
    const std::size_t equals = trimmed.find('=');
    const std::string_view key = Trim(trimmed.substr(0, equals));
    const std::string_view value = equals == std::string_view::npos ? "" : Trim(trimmed.substr(equals + 1));
    bool good = true;
    if (equals == std::string_view::npos) {
      good = false;
    } else if (key == "about") {
      scene.about = value;
    } else if (key == "ticks") {
      const std::size_t space = value.find(' ');
      // "200 1200" gives 200 short and 1200 long ticks; "200 200" is refused because the long run
      // must be longer.
      good = space != std::string_view::npos && ParseNumber(Trim(value.substr(0, space)), scene.shortTicks) &&
             ParseNumber(Trim(value.substr(space + 1)), scene.longTicks) && scene.shortTicks > 0 &&
             scene.longTicks > scene.shortTicks;
    } else if (key == "first_frame") {
      std::uint32_t color = 0;
      // Exactly six hexadecimal digits without a prefix: "ff8000" becomes 0xFF8000, while
      // "#ff8000" fails on its length.
      good = value.size() == 6 && ParseNumber(value, color, 16);
      scene.firstFrameColor = color;
    } else if (key == "first_frame_runs") {
      good = ParseNumber(value, scene.firstFrameRuns) && scene.firstFrameRuns >= 0;
    } else if (key == "first_frame_ticks") {
      good = ParseNumber(value, scene.firstFrameTicks) && scene.firstFrameTicks > 0;
    } else if (key == "share_goal") {
      double percent = 0;
      good = ParseNumber(value, percent) && percent > 0;
      scene.shareGoalPercent = percent;
    } else {
      good = false;
    }
    if (!good) {
      error = "line " + std::to_string(number) + " cannot be used: " + line;
      return false;
    }
  }
  return true;
}

bool FindScenes(const fs::path& root, std::vector<Scene>& scenes, std::string& error) {
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, failure)) {
    if (!entry.is_directory()) continue;
    Scene scene;
    scene.name = entry.path().filename().string();
    scene.folder = entry.path();
    for (const char* file : kOwnFiles) {
      if (!fs::is_regular_file(scene.folder / file)) {
        error = "scene " + scene.name + " has no " + file;
        return false;
      }
    }
    std::string conf;
    if (!ReadText(scene.folder / "scene.conf", conf) || !ParseSceneConf(conf, scene, error)) {
      // An unreadable file leaves no message of its own, so the empty text selects "unreadable".
      // This relies on the caller passing in an empty `error`.
      error = "scene " + scene.name + ": scene.conf: " + (error.empty() ? "unreadable" : error);
      return false;
    }
    scenes.push_back(std::move(scene));
  }
  if (failure) {
    error = "no scenes in " + root.string() + ": " + failure.message();
    return false;
  }
  // Directory order is unspecified; sorting by name gives the same order on every machine.
  std::sort(scenes.begin(), scenes.end(), [](const Scene& a, const Scene& b) { return a.name < b.name; });
  return true;
}

bool PrepareHallFolder(const Scene& scene, const fs::path& folder, std::string& error) {
  std::string source, chunk;
  if (!ReadText(scene.folder / "hall.lua", source)) {
    error = "scene " + scene.name + ": hall.lua cannot be read";
    return false;
  }
  // The "@" tells Lua that the chunk name is a file name, so its messages start with the path and
  // line.
  if (!Compile(source, "@" + (scene.folder / "hall.lua").string(), chunk, error)) {
    error = "scene " + scene.name + ": " + error;
    return false;
  }
  res::PackWriter pack;
  pack.Add("Hall\\Script\\GameWnd.ll", std::string_view("Hall\\Script\\scene.lua\r\n"));
  pack.Add("Hall\\Script\\scene.luac", std::string_view(chunk));
  std::error_code failure;
  fs::create_directories(folder / "hall" / "Script", failure);
  // The order matters: the directories just made include `folder` itself, which the shared image
  // needs, and a failed step skips the ones after it.
  if (failure || !pack.Write(folder / "hall" / "Script" / "script.vxp") || !WriteSharedImages(folder)) {
    error = "the hall's folder cannot be written in " + folder.string();
    return false;
  }
  return CopyOtherFiles(scene, folder, error);
}

bool PrepareLoveFolder(const Scene& scene, const fs::path& loveConf, const fs::path& folder,
                       std::string& error) {
  std::error_code failure;
  fs::create_directories(folder, failure);
  // Each copy runs only while the code is clear, since a later success would reset it.
  if (!failure) fs::copy_file(loveConf, folder / "conf.lua", fs::copy_options::overwrite_existing, failure);
  if (!failure) {
    fs::copy_file(scene.folder / "main.lua", folder / "main.lua", fs::copy_options::overwrite_existing,
                  failure);
  }
  if (failure || !WriteSharedImages(folder)) {
    error = "LÖVE's folder cannot be written in " + folder.string();
    return false;
  }
  // conf.lua is not among the names left out, so a scene that brings its own replaces the common
  // one copied above.
  return CopyOtherFiles(scene, folder, error);
}

}  // namespace sidebyside
