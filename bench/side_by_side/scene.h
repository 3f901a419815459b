// A scene drawn by both programs: a folder under scenes/ holding the hall's script (hall.lua), LÖVE's
// (main.lua), what the harness measures on it (scene.conf) and any other files both read (copied beside
// each). See README.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sidebyside {

struct Scene {
  std::string name;  // the folder's name
  std::filesystem::path folder;
  std::string about = "";  // one line for the table
  // Ticks of the short and the long run: their difference removes start-up and shutdown.
  int shortTicks = 100;
  int longTicks = 500;
  // The colour (0xRRGGBB) the first frame shows at the window's centre, when the scene times its first frame;
  // it is timed on `firstFrameRuns` more runs of `firstFrameTicks` ticks besides the two above.
  std::optional<std::uint32_t> firstFrameColor;
  int firstFrameRuns = 5;
  int firstFrameTicks = 10;
  // The hall's goal for its share of one core, in percent, when the scene has one.
  std::optional<double> shareGoalPercent;
};

// Every scene below `root`, in name order; false with a message when a scene is incomplete or its
// scene.conf cannot be used.
bool FindScenes(const std::filesystem::path& root, std::vector<Scene>& scenes, std::string& error);

// Reads a scene.conf text into `scene`; false with a message naming the line it cannot use.
bool ParseSceneConf(std::string_view text, Scene& scene, std::string& error);

// An application folder for hallrun: the scene's hall.lua compiled into hall\Script\script.vxp under a
// script list naming it, the shared images and the scene's other files at the top of the folder.
bool PrepareHallFolder(const Scene& scene, const std::filesystem::path& folder, std::string& error);

// A game folder for LÖVE: the shared conf.lua (window and tick loop), the scene's main.lua, the shared
// images and the scene's other files.
bool PrepareLoveFolder(const Scene& scene, const std::filesystem::path& loveConf,
                       const std::filesystem::path& folder, std::string& error);

}  // namespace sidebyside
