// Runs one data chunk of a resource pack in a plain Lua state (no standard library) and reads the global
// tables it made. "Open" operations push a value and leave it for the following reads; the caller pops it
// again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libs/2dengine/value_types.h"
#include "libs/luarun/bounded_state.h"

struct lua_State;

class CResScript {
 public:
  CResScript() = default;
  CResScript(const CResScript&) = delete;
  CResScript& operator=(const CResScript&) = delete;
  virtual ~CResScript();

  // A fresh state runs the bytes as the chunk "res"; load and run errors are ignored (whatever the chunk set
  // before an error stays). A compiled chunk is checked first and may be one compiled for 32 bits. A chunk
  // that cannot be loaded, and one stopped by a limit of the state (memory, run time), are reported on
  // standard error with `source` (the pack entry it came from) and Lua's message. Always true.
  bool Run(const std::uint8_t* data, std::uint32_t size, std::string_view source = "res");
  // The limits of the states Run makes (this build's by default; see libs/luarun/bounded_state.h).
  void SetLimits(const luarun::Limits& limits) { limits_ = limits; }
  void Close();
  bool HasState() const { return state_ != nullptr; }
  // Values pushed and not yet popped (0 without a state).
  int StackDepth() const;

  // Push the global / the field of the value on top; nothing stays pushed when it is nil.
  bool OpenTable(std::string_view name);
  bool OpenField(std::string_view name);
  void Pop();

  // Fields of the table on top; the stack is left as it was.
  int GetInt(std::string_view name, int defaultValue);
  std::string GetStringA(std::string_view name, std::string_view defaultValue);
  std::u16string GetString(std::string_view name, std::u16string_view defaultValue);
  // Field `name` as "x,y,w,h" into left, top, right = x + w, bottom = y + h; false when the text is empty.
  bool GetRect(std::string_view name, CVXRect& rect);

  // Traversal: pushes the table and its first key and value; false leaves nothing pushed.
  bool FirstItem(std::string_view name);
  bool FirstFieldItem(std::string_view name);
  // Replaces the current key and value with the next ones; at the end pops the table too and answers false.
  bool NextItem();
  // The value on top as text (empty when it is neither a string nor a number).
  std::u16string GetItemString();
  std::string GetItemStringA();
  bool ItemIsText();
  bool ItemIsTable();

 private:
  bool PushField(std::string_view name);
  bool StartTraversal();

  lua_State* state_ = nullptr;
  luarun::Limits limits_ = luarun::DefaultLimits();
};

// Reads "x,y,w,h" into the rectangle, field by field, stopping at the first missing piece.
void ParseRect(std::string_view text, CVXRect& rect);

// Opens the pack, loads the entry and runs it into `script` (which must have no state). False when the pack
// cannot be opened or the entry is missing; the script then stays without a state.
bool RunPackEntry(CResScript& script, const std::u16string& packPath, std::string_view entryName);
