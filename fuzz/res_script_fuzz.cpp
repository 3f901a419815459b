// Resource scripts as Lua source text, read the way the skins and lists read them: every global table's
// rectangle, numbers and texts, and traversals two levels deep. Compiled chunks are left out: their check
// has a fuzzer of its own (fuzz_lua_chunk), and Lua 5.1 does not claim to run arbitrary bytecode safely.
#include <cstddef>
#include <cstdint>

#include "hall/res/res_script.h"

namespace {

constexpr const char* kTables[] = {"Login_Server", "PROVINCE_LIST", "CHARLIST", "BOX_BK_IMG", "BOX_0K_BTN"};

void ReadTableOnTop(CResScript& script) {
  CVXRect rect;
  script.GetRect("Rect", rect);
  script.GetInt("Count", 0);
  script.GetInt("TexWidth", 0);
  script.GetString("TexFile", u"");
  script.GetStringA("Address1", "");
  script.GetItemString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] == 0x1b) return 0;
  CResScript script;
  script.Run(data, static_cast<std::uint32_t>(size));
  for (const char* name : kTables) {
    if (script.OpenTable(name)) {
      ReadTableOnTop(script);
      script.Pop();
    }
    for (bool more = script.FirstItem(name); more; more = script.NextItem()) {
      ReadTableOnTop(script);
      for (bool inner = script.FirstFieldItem("CITY"); inner; inner = script.NextItem())
        ReadTableOnTop(script);
    }
    if (script.StackDepth() != 0) __builtin_trap();
  }
  return 0;
}
