/*
 * Compiles Lua sources to chunks in memory, runs them through CResScript and checks both what the
 * reads return and how many values stay pushed. The fixture tests share one source, run afresh for
 * each test; the others make their own scripts for errors, limits, 32-bit chunks and pack entries.
 * Stack depth is checked so often because a successful open must be matched by one Pop, while
 * field reads and a finished traversal must leave the depth as they found it.
 */
#include "hall/res/res_script.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hall/res/test_pack.h"
#include "libs/luarun/test_chunks.h"
#include "platform/text.h"

namespace {

// In this raw string the doubled backslash reaches Lua as written, and Lua's own escape makes it
// one. string_of_300 is a global that must exist before VALUES is built; were it nil, the field
// Long would be absent.
constexpr const char* kSkinSource = R"(
LOGIN_MAIN_BG = { Rect = "10,20,100,30", TexFile = "Image\\bg.bmp" }
HALF = { Rect = "10,20" }
EXTRA = { Rect = "1,2,3,4,5,6" }
JUNK = { Rect = "a,5,x9,7" }
EMPTY_RECT = { Rect = "" }
VALUES = { Text12 = "12", Number = 7, Negative = -2, Flag = true, Word = "abc",
           Name = "登录", Long = string_of_300, Half = 7 / 2, Even = 2.5, Down = -3.5, HalfText = "4.5" }
LIST_EMPTY = {}
LIST = { "one", "two", "three" }
NOT_A_TABLE = 5
NESTED = { CITY = { { NAME = "A" }, { NAME = "B" } } }
)";

// The 300 characters are written out as a literal because the state has no string library to
// repeat them with.
std::string SkinSource() {
  std::string source = "string_of_300 = \"" + std::string(300, 'x') + "\"\n";
  return source + kSkinSource;
}

class ResScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CompileLua answers an empty chunk when the source does not compile. Run would still return
    // true for it, so the mistake has to be caught here.
    const std::vector<std::uint8_t> chunk = vxtest::CompileLua(SkinSource());
    ASSERT_FALSE(chunk.empty());
    script_.Run(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    ASSERT_TRUE(script_.HasState());
  }

  CResScript script_;
};

TEST_F(ResScriptTest, RectTextsFillTheRectangleFieldByField) {
  struct Case {
    const char* table;
    bool found;
    CVXRect expected;
  };
  // No expected value that is read from a text equals -1, so a field still holding -1 was not
  // written.
  const CVXRect preset(-1, -1, -1, -1);
  // The last two numbers are width and height: "10,20,100,30" gives right = 10 + 100 = 110 and
  // bottom = 20 + 30 = 50. For "a,5,x9,7" left and width are 0, so right is 0 and bottom is 5 + 7
  // = 12.
  const Case cases[] = {
      {"LOGIN_MAIN_BG", true, CVXRect(10, 20, 110, 50)},
      {"HALF", true, CVXRect(10, 20, -1, -1)},  // later fields keep what they held
      {"EXTRA", true, CVXRect(1, 2, 4, 6)},     // pieces after the fourth are ignored
      {"JUNK", true, CVXRect(0, 5, 0, 12)},     // no leading digits reads as 0
      {"EMPTY_RECT", false, preset},
      {"LIST", false, preset},  // no Rect field at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    ASSERT_TRUE(script_.OpenTable(c.table));
    CVXRect rect = preset;
    EXPECT_EQ(script_.GetRect("Rect", rect), c.found);
    EXPECT_EQ(rect.left, c.expected.left);
    EXPECT_EQ(rect.top, c.expected.top);
    EXPECT_EQ(rect.right, c.expected.right);
    EXPECT_EQ(rect.bottom, c.expected.bottom);
    // Removes the table itself; depth 0 afterwards shows that GetRect left nothing of its own
    // above it.
    script_.Pop();
    EXPECT_EQ(script_.StackDepth(), 0);
  }
}

TEST_F(ResScriptTest, FieldReadsConvertOrFallBackAndKeepTheStack) {
  ASSERT_TRUE(script_.OpenTable("VALUES"));
  struct IntCase {
    const char* field;
    int expected;
  };
  // Fractions round to the nearest integer, ties to even, as the platform's 32-bit client converts them.
  const IntCase ints[] = {{"Text12", 12},   {"Number", 7}, {"Negative", -2}, {"Flag", -99}, {"Word", -99},
                          {"Missing", -99}, {"Half", 4},   {"Even", 2},      {"Down", -4},  {"HalfText", 4}};
  for (const IntCase& c : ints) {
    EXPECT_EQ(script_.GetInt(c.field, -99), c.expected) << c.field;
    // The one value left is VALUES, opened above; a read that forgot to pop its field would make
    // this 2.
    EXPECT_EQ(script_.StackDepth(), 1) << c.field;
  }

  struct TextCase {
    const char* field;
    const char* expected;
  };
  const TextCase texts[] = {{"Word", "abc"}, {"Number", "7"}, {"Flag", "dflt"}, {"Missing", "dflt"}};
  for (const TextCase& c : texts) {
    EXPECT_EQ(script_.GetStringA(c.field, "dflt"), c.expected) << c.field;
    EXPECT_EQ(script_.StackDepth(), 1) << c.field;
  }

  // The name was turned into the ANSI code page when compiled, so equality here shows that
  // GetString converts it back.
  EXPECT_EQ(script_.GetString("Name", u"dflt"), u"登录");
  EXPECT_EQ(script_.GetString("Flag", u"dflt"), u"dflt");
  // A text that is too long gives an empty result, not the default, which is kept for fields that
  // are missing or not text.
  EXPECT_EQ(script_.GetString("Long", u"dflt"), u"");  // more than 256 characters
  EXPECT_EQ(script_.StackDepth(), 1);
  script_.Pop();
}

TEST_F(ResScriptTest, OpenOperationsPushOnlyWhatExists) {
  EXPECT_FALSE(script_.OpenTable("NOPE"));
  EXPECT_EQ(script_.StackDepth(), 0);

  // OpenTable pushes a global of another type too, here the number 5, so it answers true and needs
  // its Pop.
  ASSERT_TRUE(script_.OpenTable("NOT_A_TABLE"));
  EXPECT_FALSE(script_.OpenField("Rect"));  // a number has no fields; no error escapes
  EXPECT_EQ(script_.GetInt("Rect", 4), 4);
  EXPECT_EQ(script_.StackDepth(), 1);
  script_.Pop();

  ASSERT_TRUE(script_.OpenTable("NESTED"));
  ASSERT_TRUE(script_.OpenField("CITY"));
  EXPECT_FALSE(script_.OpenField("NOPE"));
  // NESTED and CITY are still open; the failed open added nothing, so two pops empty the stack.
  EXPECT_EQ(script_.StackDepth(), 2);
  script_.Pop();
  script_.Pop();
  EXPECT_EQ(script_.StackDepth(), 0);
}

TEST_F(ResScriptTest, TraversalVisitsEveryItemAndRestoresTheStack) {
  EXPECT_FALSE(script_.FirstItem("LIST_EMPTY"));
  EXPECT_EQ(script_.StackDepth(), 0);
  EXPECT_FALSE(script_.FirstItem("NOT_A_TABLE"));
  EXPECT_EQ(script_.StackDepth(), 0);
  EXPECT_FALSE(script_.FirstItem("NOPE"));
  EXPECT_EQ(script_.StackDepth(), 0);

  std::vector<std::u16string> seen;
  // NextItem pops the table when the items run out, so a loop that runs to its end needs no Pop
  // after it. Leaving early would keep the table, key and value pushed.
  for (bool more = script_.FirstItem("LIST"); more; more = script_.NextItem()) {
    seen.push_back(script_.GetItemString());
  }
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"one", u"two", u"three"}));
  EXPECT_EQ(script_.StackDepth(), 0);

  ASSERT_TRUE(script_.OpenTable("NESTED"));
  std::vector<std::string> names;
  for (bool more = script_.FirstFieldItem("CITY"); more; more = script_.NextItem()) {
    // The current item's value is on top, so its fields can be read directly, without an
    // OpenField.
    names.push_back(script_.GetStringA("NAME", ""));
    EXPECT_FALSE(script_.ItemIsText());  // the value is a table
    EXPECT_EQ(script_.GetItemString(), u"");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
  // The traversal removed CITY but not NESTED, which was opened separately.
  EXPECT_EQ(script_.StackDepth(), 1);
  script_.Pop();
}

TEST(ResScript, FailingScriptKeepsWhatItDefinedBefore) {
  // No standard library is opened, so print is nil and calling it raises an error.
  const auto chunk = vxtest::CompileLua("BEFORE = { Rect = '1,2,3,4' }\nprint('x')\nAFTER = {}\n");
  CResScript script;
  EXPECT_TRUE(script.Run(chunk.data(), static_cast<std::uint32_t>(chunk.size())));
  EXPECT_TRUE(script.OpenTable("BEFORE"));
  script.Pop();
  // The error came after BEFORE was assigned and before the line that sets AFTER was reached.
  EXPECT_FALSE(script.OpenTable("AFTER"));
  EXPECT_EQ(script.StackDepth(), 0);
}

TEST(ResScript, AChunkThatNeverEndsIsStoppedKeepingWhatItDefined) {
  const auto chunk = vxtest::CompileLua("BEFORE = {}\nwhile true do end\nAFTER = {}\n");
  CResScript script;
  // The short time limit keeps the test quick; memory stays at its default.
  script.SetLimits({luarun::DefaultLimits().memoryBytes, std::chrono::milliseconds(100)});
  EXPECT_TRUE(script.Run(chunk.data(), static_cast<std::uint32_t>(chunk.size())));
  EXPECT_TRUE(script.OpenTable("BEFORE"));
  script.Pop();
  EXPECT_FALSE(script.OpenTable("AFTER"));
}

// Chunks past a limit of the state (run time, memory) and chunks that cannot be loaded are reported on
// standard error, with Lua's message; what the chunk made before stays.
TEST(ResScript, StoppedAndUnloadableChunksAreReported) {
  // The changed byte makes the length read as 255, the number the expected message contains.
  std::vector<std::uint8_t> damaged = vxtest::CompileLua("X = {}");
  damaged[12] = 0xFF;  // the source name's length
  struct Case {
    const char* what;
    std::vector<std::uint8_t> chunk;
    const char* reported;
  };
  // Each text is only part of the report, looked up with find. In the memory case s doubles 24
  // times, which would end at 16,777,216 bytes, twice the 8,388,608 allowed below.
  const Case cases[] = {
      {"endless", vxtest::CompileLua("BEFORE = {} while true do end AFTER = {}"),
       "resource script res: the chunk was stopped: [string \"res\"]:1: script stopped: it ran for more "
       "than"},
      {"memory", vxtest::CompileLua("BEFORE = {} local s = 'x' for i = 1, 24 do s = s .. s end AFTER = {}"),
       "resource script res: the chunk was stopped: not enough memory"},
      {"damaged", damaged,
       "resource script res: cannot load the chunk: res: bad compiled chunk: a string of 255"},
  };
  for (const Case& c : cases) {
    CResScript script;
    script.SetLimits({8u << 20, std::chrono::milliseconds(100)});
    ::testing::internal::CaptureStderr();
    script.Run(c.chunk.data(), static_cast<std::uint32_t>(c.chunk.size()));
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find(c.reported), std::string::npos) << c.what << ": " << reported;
    EXPECT_FALSE(script.OpenTable("AFTER")) << c.what;
  }

  // Read from a pack, the report names the entry.
  vxtest::TempAppFolder folder;
  // The name does not end in ".luac", so WritePack stores the damaged bytes unchanged instead of
  // compiling them as source.
  ASSERT_TRUE(vxtest::WritePack(folder.path() / "login.vxp",
                                {{"server.dat", std::string(damaged.begin(), damaged.end())}}));
  CResScript script;
  ::testing::internal::CaptureStderr();
  // True although the chunk cannot be loaded: the result tells only whether the pack opened and
  // the entry was found.
  EXPECT_TRUE(RunPackEntry(script, folder.Wide("login.vxp"), "server.dat"));
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(reported.find("resource script server.dat: cannot load the chunk"), std::string::npos)
      << reported;
}

// Packs made for the 32-bit client hold the 32-bit compiler's chunks: they read as this build's own.
TEST(ResScript, ChunksOfThe32BitCompilerRun) {
  // CompileLua converts the source to ANSI itself; this compiler is handed the text directly, so
  // the conversion is done here.
  const std::string chunk =
      luarun::testing::StandaloneCompile(platform::Utf8ToAnsi(SkinSource()), "Login.lua");
  ASSERT_FALSE(chunk.empty());
  CResScript script;
  script.Run(reinterpret_cast<const std::uint8_t*>(chunk.data()), static_cast<std::uint32_t>(chunk.size()));
  ASSERT_TRUE(script.OpenTable("VALUES"));
  EXPECT_EQ(script.GetString("Name", u""), u"登录");
  // GetStringA returns all 300 characters; the 256-character limit seen with GetString does not
  // apply to it.
  EXPECT_EQ(script.GetStringA("Long", "").size(), 300u);
  script.Pop();
  int items = 0;
  for (bool more = script.FirstItem("LIST"); more; more = script.NextItem()) ++items;
  EXPECT_EQ(items, 3);
}

TEST(ResScript, UnloadableBytesGiveAnEmptyStateAndRunStartsAfresh) {
  CResScript script;
  // The first four bytes are the signature of a compiled Lua chunk, so the text is taken for one
  // and not for source.
  const std::string garbage = "\x1bLua\x51 not a chunk";
  EXPECT_TRUE(script.Run(reinterpret_cast<const std::uint8_t*>(garbage.data()),
                         static_cast<std::uint32_t>(garbage.size())));
  // A failed load still leaves a state, in which every global is simply missing.
  EXPECT_TRUE(script.HasState());
  EXPECT_FALSE(script.OpenTable("X"));

  const auto first = vxtest::CompileLua("X = {}");
  script.Run(first.data(), static_cast<std::uint32_t>(first.size()));
  EXPECT_TRUE(script.OpenTable("X"));
  script.Close();
  const auto second = vxtest::CompileLua("Y = {}");
  script.Run(second.data(), static_cast<std::uint32_t>(second.size()));
  // X belonged to the state that was closed; globals do not carry over to the next Run.
  EXPECT_FALSE(script.OpenTable("X"));
  EXPECT_TRUE(script.OpenTable("Y"));
}

TEST(ResScript, WithoutStateEveryReadGivesItsDefault) {
  CResScript script;
  CVXRect rect(1, 2, 3, 4);
  EXPECT_FALSE(script.OpenTable("X"));
  EXPECT_FALSE(script.OpenField("X"));
  EXPECT_FALSE(script.FirstItem("X"));
  EXPECT_FALSE(script.FirstFieldItem("X"));
  EXPECT_FALSE(script.NextItem());
  EXPECT_EQ(script.GetInt("X", 9), 9);
  EXPECT_EQ(script.GetStringA("X", "d"), "d");
  EXPECT_EQ(script.GetString("X", u"d"), u"d");
  EXPECT_FALSE(script.GetRect("X", rect));
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(script.GetItemString(), u"");
  // Nothing is compared after this call: it only has to return without a state to pop from.
  script.Pop();
}

TEST(ResScript, RunPackEntryNeedsThePackAndTheEntry) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("res_script_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path pack = folder / "login.vxp";
  ASSERT_TRUE(vxtest::WritePack(pack, {{"msgRes.luac", "BOX_BK_IMG = { Rect = '0,0,8,8' }"}}));
  const std::u16string packPath = platform::Utf8ToWide(pack.string());

  CResScript script;
  EXPECT_TRUE(RunPackEntry(script, packPath, "MSGRES.LUAC"));  // entry names ignore letter case
  EXPECT_TRUE(script.OpenTable("BOX_BK_IMG"));
  // RunPackEntry needs a script without a state, and the HasState checks below would find this one
  // otherwise.
  script.Close();

  EXPECT_FALSE(RunPackEntry(script, packPath, "missing.luac"));
  EXPECT_FALSE(script.HasState());
  // The entry name is a good one this time, so the missing pack alone makes the call fail.
  EXPECT_FALSE(RunPackEntry(script, platform::Utf8ToWide((folder / "none.vxp").string()), "msgRes.luac"));
  EXPECT_FALSE(script.HasState());
  std::filesystem::remove_all(folder);
}

}  // namespace
