/*
 * Tests the window's callbacks against a recording script instead of real ones. SetUp gives the
 * window a recording engine and a Lua state in which each l_GameWnd function stores its name, self
 * and arguments, then returns the global `answer`. A test sets `answer`, feeds events in, and
 * reads the stored calls back through Calls or the engine's calls through `log`. The last test
 * uses a bare window to check what is reported when no state exists.
 */
#include "hall/script/base_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hall/script/recording_engine.h"
#include "platform/paths.h"
#include "platform/test_folder.h"

namespace {

// Every callback records its name and arguments in `calls` and returns the global `answer`.
constexpr char kRecordingWindow[] = R"(
calls = {}
l_GameWnd = {}
local function recorder(name)
  return function(self, ...)
    calls[#calls + 1] = { name, self == l_GameWnd, ... }
    return answer
  end
end
l_GameWnd.lf_InitWindow = recorder('lf_InitWindow')
l_GameWnd.lf_GUIEvent = recorder('lf_GUIEvent')
l_GameWnd.lf_MouseEvent = recorder('lf_MouseEvent')
l_GameWnd.lf_KeyEvent = recorder('lf_KeyEvent')
l_GameWnd.lf_SystemMessage = recorder('lf_SystemMessage')
l_GameWnd.lf_PacketMessage = recorder('lf_PacketMessage')
l_GameWnd.lf_UserMessage = recorder('lf_UserMessage')
l_GameWnd.lf_FrameUpdate = recorder('lf_FrameUpdate')
l_GameWnd.lf_BeginRender = recorder('lf_BeginRender')
l_GameWnd.lf_EndRender = recorder('lf_EndRender')
)";

// One recorded call: its arguments after self, as Lua types and texts.
struct Call {
  std::string name;
  // Whether the first argument was l_GameWnd itself, as a call written with a colon in Lua would
  // pass it.
  bool selfIsWindow = false;
  // Runs parallel to `values`: types[i] is the Lua type that values[i] had before it was turned
  // into text.
  std::vector<int> types;
  std::vector<std::string> values;
};

class BaseWindowTest : public ::testing::Test {
 protected:
  // The empty script list runs no file but still has to leave a state behind, because the
  // recording script is loaded straight into window.State().
  void SetUp() override {
    platform::SetAppFolder(folder.path());
    engine = new RecordingEngine(log);
    window.SetEngine(engine);
    ASSERT_TRUE(window.RunScriptList(nullptr, 0));
    ASSERT_EQ(luaL_dostring(window.State(), kRecordingWindow), 0) << lua_tostring(window.State(), -1);
  }
  // The window was given the raw engine pointer, so it is closed before the fixture lets go of the
  // engine.
  void TearDown() override {
    window.Close();
    engine->Release();
  }

  // `value` is Lua source, not text: "1" sets a number, while "'true'" with its inner quotes sets
  // a string.
  void Answer(const char* value) {
    ASSERT_EQ(luaL_dostring(window.State(), (std::string("answer = ") + value).c_str()), 0);
  }

  // Each entry of the Lua list holds the name at 1, the self check at 2 and the arguments from 3
  // on. Every value read is popped again, so the entry is back on top for the next read and the
  // stack ends as it began.
  std::vector<Call> Calls() {
    lua_State* L = window.State();
    std::vector<Call> calls;
    lua_getglobal(L, "calls");
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
      lua_rawgeti(L, -1, i); /* calls, calls[i] */
      Call call;
      lua_rawgeti(L, -1, 1);
      call.name = lua_tostring(L, -1);
      lua_pop(L, 1);
      lua_rawgeti(L, -1, 2);
      call.selfIsWindow = lua_toboolean(L, -1);
      lua_pop(L, 1);
      // lua_objlen is only reliable for lists without gaps, so a nil among the recorded arguments
      // could cut the list short; the callbacks tested here pass no nil.
      for (int a = 3; a <= static_cast<int>(lua_objlen(L, -1)); ++a) {
        lua_rawgeti(L, -1, a);
        // The type has to be read before lua_tostring, which turns a number on the stack into a
        // string in place.
        call.types.push_back(lua_type(L, -1));
        // lua_isstring also accepts numbers, so 1.5 is stored as "1.5"; a value of another type
        // shows up as "?".
        call.values.push_back(lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_pop(L, 1);
      }
      calls.push_back(std::move(call));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return calls;
  }

  platform::testing::TempFolder folder;
  // Shared with the recording engine, so the fixture can look at the calls the engine received.
  std::shared_ptr<std::vector<RecordingEngine::Record>> log =
      std::make_shared<std::vector<RecordingEngine::Record>>();
  RecordingEngine* engine = nullptr;
  CVXBaseWindow window;
};

// The fixed values 7, 3, 4 and 5 all differ, so a swapped argument shows up. In the script's order
// the event for key 65 with b = 1 arrives as 65, 7, 1, 4, 3, 5: the fourth and fifth fields change
// places.
EngineEvent KeyEvent(std::uint16_t keyCode, std::uint8_t b) {
  EngineEvent event{};
  event.type = kEngineEventKey;
  event.key = {7, keyCode, b, 3, 4, 5};
  return event;
}

// `answer` is never set here, so the callbacks return nil; only the recorded calls matter. The
// mouse code comes last in the struct but first in the script's arguments, and the message event
// built from 9, -1, 2, 3 reaches the script as -1, 9, 2, 3.
TEST_F(BaseWindowTest, CallbacksGetTheirArgumentsInOrder) {
  EngineEvent gui{};
  gui.type = kEngineEventGui;
  gui.gui = {nullptr, nullptr, kGuiClicked};
  EngineEvent mouse{};
  mouse.type = kEngineEventMouse;
  mouse.mouse = {1.5f, 2.5f, 120.0f, kMouseWheel};
  AppEvent system = MakeMessageEvent(9, -1, 2, 3, "");

  window.OnEvent(gui);
  window.OnEvent(mouse);
  window.OnEvent(KeyEvent(65, 1));
  window.OnMessage(system);
  window.OnPacketMessage(513, 77);
  window.OnUserMessage(0, 5, 4294967295u);
  window.FrameUpdate();

  const std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 7u);
  const struct {
    const char* name;
    std::vector<std::string> values;
  } expected[] = {
      {"lf_GUIEvent", {"1", "0", "0"}},
      {"lf_MouseEvent", {"522", "1.5", "2.5", "120"}},
      {"lf_KeyEvent", {"65", "7", "1", "4", "3", "5"}},  // key code, A, B, D, C, E
      {"lf_SystemMessage", {"-1", "9", "2", "3", ""}},
      {"lf_PacketMessage", {"513", "77"}},
      {"lf_UserMessage", {"5", "4294967295"}},
      {"lf_FrameUpdate", {}},
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].name, expected[i].name);
    EXPECT_TRUE(calls[i].selfIsWindow) << calls[i].name;
    EXPECT_EQ(calls[i].values, expected[i].values) << calls[i].name;
  }
  EXPECT_EQ(calls[3].types.back(), LUA_TSTRING) << "the text is a string even when empty";
  EXPECT_EQ(calls[5].types.back(), LUA_TSTRING) << "the user value is decimal text";
}

// One event callback and one frame callback are tried with each answer, because both get their
// result from the same conversion. The number 1 and the string 'true' are true in a Lua condition
// and still must not count.
TEST_F(BaseWindowTest, OnlyABooleanTrueCountsAsHandled) {
  const struct {
    const char* answer;
    bool handled;
  } cases[] = {{"true", true}, {"false", false}, {"nil", false}, {"1", false}, {"'true'", false}};
  for (const auto& c : cases) {
    Answer(c.answer);
    EXPECT_EQ(window.OnPacketMessage(1, 2), c.handled) << c.answer;
    EXPECT_EQ(window.FrameUpdate(), c.handled) << c.answer;
    EXPECT_EQ(lua_gettop(window.State()), 0) << "the stack is restored";
  }
}

// Covers three ways for a call to fail: a callback that is nil, one that raises an error, and a
// missing l_GameWnd. `answer` is true, so a false result can't come from a recorder that ran after
// all.
TEST_F(BaseWindowTest, MissingCallbacksAndScriptErrorsReportFalse) {
  Answer("true");
  ASSERT_EQ(luaL_dostring(window.State(),
                          "l_GameWnd.lf_KeyEvent = nil "
                          "l_GameWnd.lf_MouseEvent = function() error('x') end"),
            0);
  EXPECT_FALSE(window.OnKeyEvent(KeyEvent(65, 1).key));
  EXPECT_FALSE(window.OnMouseEvent({0, 0, 0, kMouseMove}));
  EXPECT_EQ(lua_gettop(window.State()), 0);
  ASSERT_EQ(luaL_dostring(window.State(), "l_GameWnd = nil"), 0);
  EXPECT_FALSE(window.OnSystemMessage(MakeMessageEvent(5)));
}

// With `answer` false, a true result can only come from the window's own Print Screen branch, not
// from the script.
TEST_F(BaseWindowTest, PrintScreenReleaseTakesAScreenshotInsteadOfReachingTheScript) {
  Answer("false");
  EXPECT_TRUE(window.OnEvent(KeyEvent(CVXBaseWindow::kPrintScreenKey, 0)));
  EXPECT_TRUE(Calls().empty());
  std::vector<std::string> engineCalls;
  for (const auto& record : *log) engineCalls.push_back(record.call);
  EXPECT_NE(std::find(engineCalls.begin(), engineCalls.end(), "PrintScreen"), engineCalls.end());
  EXPECT_NE(std::find(engineCalls.begin(), engineCalls.end(), "SendText"), engineCalls.end());

  // The release before this left no entry, so the one call counted next belongs to the press.
  window.OnEvent(KeyEvent(CVXBaseWindow::kPrintScreenKey, 1));
  ASSERT_EQ(Calls().size(), 1u) << "the press itself reaches the script";
}

TEST_F(BaseWindowTest, MessageTextIsCutAtItsTerminator) {
  // The 2000 characters are more than the record's text can hold, so the script must see exactly
  // kAppEventTextSize - 1 of them.
  AppEvent record = MakeMessageEvent(8, 0, 0, 0, std::string(2000, 'z'));
  window.OnMessage(record);
  const std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].values.back().size(), kAppEventTextSize - 1);
}

// `answer` is true, so the false results for kind 9 and type 7 show that the script was not asked;
// the empty list of calls at the end confirms it for all three records.
TEST_F(BaseWindowTest, RecordKindsDecideTheCallback) {
  Answer("true");
  AppEvent emptyPacket = MakePacketEvent(0);
  EXPECT_TRUE(window.OnMessage(emptyPacket)) << "a packet event without a packet counts as handled";
  AppEvent other{};
  other.kind = 9;
  EXPECT_FALSE(window.OnMessage(other));
  EngineEvent unknown{};
  unknown.type = 7;
  EXPECT_FALSE(window.OnEvent(unknown));
  EXPECT_TRUE(Calls().empty());
}

// No script list is run, so State() stays null and each callback returns its `withoutState` value.
TEST(BaseWindowWithoutStateTest, EventsCountAsHandledExceptTheMouse) {
  CVXBaseWindow window;
  EXPECT_TRUE(window.OnGUIEvent({nullptr, nullptr, kGuiClicked}));
  EXPECT_FALSE(window.OnMouseEvent({0, 0, 0, kMouseMove}));
  EXPECT_TRUE(window.OnKeyEvent({0, 65, 1, 0, 0, 0}));
  EXPECT_TRUE(window.OnSystemMessage(MakeMessageEvent(5)));
  EXPECT_TRUE(window.FrameUpdate());
  window.InitWindow();  // nothing to call
}

}  // namespace
