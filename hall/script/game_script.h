// CVXGameScript: the holder of one script state, with the host's protected calls into it and the loading of
// the script list that makes up the hall's user interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "libs/luarun/bounded_state.h"

struct lua_State;
namespace vx2d {
class Engine;
}  // namespace vx2d

class CVXGameScript {
 public:
  CVXGameScript() = default;
  CVXGameScript(const CVXGameScript&) = delete;
  CVXGameScript& operator=(const CVXGameScript&) = delete;
  // Closes the state if there is one.
  virtual ~CVXGameScript();

  // Takes over the state and registers the host's functions in it; false for null.
  virtual bool Attach(lua_State* L);
  virtual void RegisterFunctions(lua_State* L);

  lua_State* State() const { return L_; }
  // Closes the state; the next script-list run creates a new one.
  void Close();

  // The engine whose packs the script list is read from; null reads every script from disk.
  void SetEngine(vx2d::Engine* engine) { engine_ = engine; }
  vx2d::Engine* Engine() const { return engine_; }

  // The memory ceiling and run-time limit of the state this holder creates (this build's by default; see
  // libs/luarun/bounded_state.h). A callback or listed script past them fails with a logged script error.
  void SetLimits(const luarun::Limits& limits) { limits_ = limits; }

  // Opens Lua's standard libraries in the state this holder creates (a debugging aid of the script runner;
  // the hall itself never opens them).
  void SetOpenStandardLibraries(bool open) { openStandardLibraries_ = open; }
  // The script runner's other debugging aid: script errors are logged with a stack traceback, and a listed
  // script that raises an error is logged too (the hall logs neither).
  void SetDebugReports(bool on) { debugReports_ = on; }

  // Pushes table[name] and the table (as self) and returns true when that field is a function; otherwise
  // leaves the stack as it was and returns false.
  bool GetFunction(const char* table, const char* name);
  // A protected call, stopped once it runs longer than the run-time limit; a failure is logged at level 3
  // and its error value left on the stack. The lua_pcall result.
  int Call(int arguments, int results);

  // Runs the scripts named by a list read from the packs, one name a line (see the .cpp for the name rule).
  bool RunScriptList(const std::uint8_t* data, std::size_t size);
  // Runs the scripts named by a list file on disk, each name below the application folder. False when the
  // file cannot be read (it must be a regular file of 1 MiB at most: a device or named pipe is refused at
  // once, never waited on) or there is no state to run in.
  bool RunScriptListFile(const std::filesystem::path& path, bool createState);

  // The longest script name a list may hold.
  static constexpr std::size_t kMaxListLine = 259;

 private:
  bool EnsureState();
  void RunPackScript(const char* name, const std::uint8_t* data, std::uint32_t size);
  void RunDiskScript(std::string_view ansiName);
  // A listed script's load, run as RunListedScript runs it or, with debug reports, with a traceback on error.
  void RunListed(std::string_view name, int loadStatus);

  lua_State* L_ = nullptr;
  vx2d::Engine* engine_ = nullptr;
  bool openStandardLibraries_ = false;
  bool debugReports_ = false;
  luarun::Limits limits_ = luarun::DefaultLimits();
};
