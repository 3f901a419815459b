// VXEngine's drawing on the dummy driver: scripts draw a frame, the test reads its pixels back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libs/2dengine/log_manager.h"
#include "libs/2dengine/test_engine.h"

namespace {

using namespace engine_testing;

struct Probe {
  int x, y;
  std::uint32_t rgb;
};

// One drawing script and the pixels it must leave. The cases of a test run in one engine, so a Lua
// global set by one is there for the next.
struct PixelCase {
  const char* name;
  const char* draw;  // the body of begin_render
  std::vector<Probe> probes;
  int tolerance = 0;  // per channel
};

class DrawTest : public EngineTest {
 protected:
  // Defining begin_render again replaces the function of the case before, and Frame then gives the
  // picture it drew. The assertion on a null picture leaves this function only, so the test goes
  // on with its next case.
  void Expect(const PixelCase& each) {
    Run((std::string("function begin_render() ") + each.draw + " end").c_str());
    const auto image = Frame();
    ASSERT_NE(image, nullptr);
    for (const Probe& probe : each.probes) {
      const std::uint32_t seen = Rgb(image->At(probe.x, probe.y));
      bool close = true;
      // Compares blue, green and red apart, because packed values that are close can differ by a
      // lot as numbers: with a tolerance of 2, 0xBF4040 accepts 0xC04040.
      for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((seen >> shift) & 0xFF),
                  b = static_cast<int>((probe.rgb >> shift) & 0xFF);
        close = close && std::abs(a - b) <= each.tolerance;
      }
      EXPECT_TRUE(close) << each.name << " at (" << probe.x << ", " << probe.y << "): " << std::hex << seen
                         << " instead of " << probe.rgb;
    }
  }
  // Changes the log's file setting before reading, so the tests call it once, after their last
  // script has run.
  std::string Log() {
    CVXLogManager::GetSingletonPtr()->SetFile({});
    return platform::testing::TempFolder::Read(folder.path() / "log.txt");
  }
  void SetUp() override {
    EngineTest::SetUp();
    engine->SetText(kTextLogFile, u"log.txt");
    // The last colour is that of the top left pixel: pair.png is red on the left and blue on the
    // right, and strip.png starts with red before its green.
    AddPack(u"a.vxp", {{"white.png", EncodeImage(4, 4, 0xFFFFFFFF, true)},
                       {"pair.png", EncodeImage(2, 1, 0xFF0000FF, true, 0xFFFF0000)},
                       {"strip.png", EncodeImage(12, 2, 0xFF00FF00, true, 0xFFFF0000)}});
    Run("white = VXEngine.LoadImage('white.png') pair = VXEngine.LoadImage('pair.png') R = 0xFFFF0000");
  }
};

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlack = 0;

// Several cases leave clips or transforms pushed, so the ones after them also rely on the end of a
// frame resetting both stacks.
TEST_F(DrawTest, ClipsAndTransformsPlaceWhatIsDrawn) {
  // Nested clips 0 to 30 and 20 to 50 leave 20 to 30. The quarter turn about 32, 24 moves the 10
  // by 2 rectangle to x 30 to 32 and y 24 to 34, so 31, 30 is red and 40, 25 is black. The outline
  // grows inwards: at width 2, columns 10 and 11 are red and 12 is not. The doubled sprite covers
  // about 20 to 28.
  const PixelCase cases[] = {
      {"clip",
       "VXEngine.PushClip(10, 10, 20, 10) VXEngine.FillRect(0, 0, 64, 48, R)",
       {{15, 15, kRed}, {5, 5, kBlack}, {35, 15, kBlack}, {15, 25, kBlack}}},
      {"nested clips meet",
       "VXEngine.PushClip(0, 0, 30, 30) VXEngine.PushClip(20, 20, 30, 30) VXEngine.FillRect(0, 0, 64, 48, R)",
       {{25, 25, kRed}, {15, 15, kBlack}, {35, 35, kBlack}}},
      {"pop restores",
       "VXEngine.PushClip(0, 0, 10, 10) VXEngine.PopClip() VXEngine.FillRect(0, 0, 64, 48, R)",
       {{30, 30, kRed}}},
      {"empty clip",
       "VXEngine.PushClip(10, 10, 0, 5) VXEngine.FillRect(0, 0, 64, 48, R) VXEngine.DrawImage(white, 0, 0)",
       {{1, 1, kBlack}, {12, 12, kBlack}}},
      {"translate",
       "VXEngine.Translate(10, 5) VXEngine.FillRect(0, 0, 4, 4, R)",
       {{11, 6, kRed}, {1, 1, kBlack}}},
      {"scale",
       "VXEngine.Scale(2, 2) VXEngine.FillRect(5, 5, 5, 5, R)",
       {{12, 12, kRed}, {19, 19, kRed}, {8, 8, kBlack}, {21, 21, kBlack}}},
      {"rotate",
       "VXEngine.Translate(32, 24) VXEngine.Rotate(math.pi / 2) VXEngine.FillRect(0, 0, 10, 2, R)",
       {{31, 30, kRed}, {31, 25, kRed}, {40, 25, kBlack}, {29, 30, kBlack}}},
      {"rotated image",
       "VXEngine.Translate(32, 24) VXEngine.Rotate(math.pi / 2) VXEngine.DrawImageRect(white, 0, 0, 4, 4, 0, "
       "0, 10, 2)",
       {{31, 30, 0xFFFFFF}, {40, 25, kBlack}}},
      {"push and pop",
       "VXEngine.PushTransform() VXEngine.Translate(30, 0) VXEngine.PopTransform() VXEngine.FillRect(0, 0, "
       "4, 4, R)",
       {{1, 1, kRed}, {31, 1, kBlack}}},
      {"clip through the transform",
       "VXEngine.Translate(20, 20) VXEngine.PushClip(0, 0, 10, 10) VXEngine.FillRect(-20, -20, 64, 48, R)",
       {{25, 25, kRed}, {15, 15, kBlack}, {31, 31, kBlack}}},
      {"sprite under a scale",
       "s = s or VXEngine.CreateSprite('white.png', 0, 0, 4, 4) VXEngine.Scale(2, 2) VXEngine.Rotate(0.0001) "
       "VXEngine.DrawSprite(s, 10, 10, 0, 1, 1)",
       {{22, 22, 0xFFFFFF}, {25, 25, 0xFFFFFF}, {17, 17, kBlack}, {29, 29, kBlack}}},  // turned edges: +-1
      {"line",
       "VXEngine.DrawLine(0, 10, 20, 10, R, 1)",
       {{0, 10, kRed}, {20, 10, kRed}, {10, 11, kBlack}, {10, 9, kBlack}, {22, 10, kBlack}}},
      {"wide line",
       "VXEngine.DrawLine(10, 0, 10, 30, R, 5)",
       {{8, 15, kRed}, {12, 15, kRed}, {6, 15, kBlack}, {14, 15, kBlack}}},
      {"outline",
       "VXEngine.DrawRect(10, 10, 20, 20, R, 2)",
       {{10, 15, kRed},
        {11, 15, kRed},
        {12, 15, kBlack},
        {20, 20, kBlack},
        {29, 29, kRed},
        {30, 30, kBlack}}},
      {"filled circle",
       "VXEngine.FillCircle(32, 24, 10, R)",
       {{32, 24, kRed}, {32, 16, kRed}, {32, 36, kBlack}, {40, 32, kBlack}}},
      {"circle",
       "VXEngine.DrawCircle(32, 24, 10, R, 2)",
       {{32, 15, kRed}, {32, 24, kBlack}, {32, 36, kBlack}}},
      {"polygon", "VXEngine.FillPolygon({0, 0, 20, 0, 0, 20}, R)", {{3, 3, kRed}, {18, 18, kBlack}}},
  };
  for (const PixelCase& each : cases) Expect(each);
}

// The tolerances absorb rounding in the blending. Alpha 128 over 0x40 gives red 128 + 64 * 127 /
// 255, about 160 or 0xA0, and green about 32 or 0x20. Adding gives 64 + 128 = 192, one off the
// expected 0xBF, and multiplying gives 64 * 128 / 255, about 0x20.
TEST_F(DrawTest, BlendModesTintAlphaAndSourceRectangles) {
  // The case on the mode ending with the frame has to follow the multiply case: it sets no mode
  // and expects the plain alpha result, which a mode left over would spoil. In the mirrored case
  // the width of -20 puts the blue right half of the picture on the left.
  const PixelCase cases[] = {
      {"alpha",
       "VXEngine.FillRect(0, 0, 64, 48, 0xFF404040) VXEngine.FillRect(0, 0, 8, 8, 0x80FF0000)",
       {{2, 2, 0xA02020}},
       2},
      {"additive",
       "VXEngine.FillRect(0, 0, 64, 48, 0xFF404040) VXEngine.SetBlendMode(VXEngine.BLEND_ADD) "
       "VXEngine.FillRect(0, 0, 8, 8, 0x80FF0000)",
       {{2, 2, 0xBF4040}},
       2},
      {"additive image",
       "VXEngine.FillRect(0, 0, 64, 48, 0xFF400000) VXEngine.SetBlendMode(VXEngine.BLEND_ADD) "
       "VXEngine.DrawImageEx(white, 0, 0, 4, 4, 0, 0, 8, 8, 0xFF00FF00)",
       {{2, 2, 0x40FF00}, {20, 20, 0x400000}},
       1},
      {"multiply",
       "VXEngine.FillRect(0, 0, 64, 48, 0xFF404040) VXEngine.SetBlendMode(VXEngine.BLEND_MULTIPLY) "
       "VXEngine.FillRect(0, 0, 8, 8, 0xFF808080)",
       {{2, 2, 0x202020}},
       2},
      {"mode ends with the frame",
       "VXEngine.FillRect(0, 0, 64, 48, 0xFF404040) VXEngine.FillRect(0, 0, 8, 8, 0x80FF0000)",
       {{2, 2, 0xA02020}},
       2},
      {"tint",
       "VXEngine.DrawImageEx(white, 0, 0, 4, 4, 10, 10, 8, 8, 0xFF00FF00)",
       {{12, 12, 0x00FF00}, {19, 19, kBlack}}},
      {"faded", "VXEngine.DrawImageEx(white, 0, 0, 4, 4, 10, 10, 8, 8, 0x80FFFFFF)", {{12, 12, 0x808080}}, 2},
      {"source rectangle",
       "VXEngine.DrawImageEx(pair, 1, 0, 1, 1, 10, 10, 8, 8, 0xFFFFFFFF) VXEngine.DrawImageEx(pair, 0, 0, 1, "
       "1, 30, 10, 8, 8, 0xFFFFFFFF)",
       {{12, 12, 0x0000FF}, {32, 12, kRed}}},
      {"mirrored",
       "VXEngine.DrawImageEx(pair, 0, 0, 2, 1, 20, 0, -20, 10, 0xFFFFFFFF)",
       {{3, 3, 0x0000FF}, {17, 3, kRed}}},
      {"sprite frames",
       "f = f or VXEngine.CreateSprite('strip.png', 0, 0, 4, 2) n = VXEngine.GetSpriteFrameCount(f) "
       "VXEngine.DrawSprite(f, 0, 0, 0, 2, 2) VXEngine.SetSpriteFrame(f, 2) VXEngine.DrawSprite(f, 20, 0, 0, "
       "2, 2) VXEngine.SetSpriteFrame(f, 1)",
       {{0, 0, kRed}, {20, 0, 0x00FF00}, {6, 2, 0x00FF00}}},
  };
  for (const PixelCase& each : cases) Expect(each);
  // The script sets n while the last case's frame is drawn, so it is read afterwards; 12 pixels in
  // frames of 4 make 3.
  EXPECT_EQ(Number("n"), 3);
}

TEST_F(DrawTest, CanvasesAreDrawnIntoAndThenDrawn) {
  Run("c = VXEngine.CreateCanvas(16, 16)");
  ASSERT_GT(Number("c"), 0);
  // These cases build on each other and must keep their order. The first paints c red and blue,
  // the second finds those pixels a frame later, the third turns it green and leaves it as the
  // target, and the last two find it green. At scale 2 the canvas ends at 32, so 33, 33 is black.
  const PixelCase cases[] = {
      {"drawn into, then drawn",
       "VXEngine.SetCanvas(c) VXEngine.ClearCanvas(0xFF0000FF) VXEngine.FillRect(0, 0, 8, 8, R) "
       "VXEngine.SetCanvas(0) "
       "VXEngine.DrawImage(c, 20, 20)",
       {{21, 21, kRed}, {30, 30, 0x0000FF}, {5, 5, kBlack}, {37, 37, kBlack}}},
      {"keeps its pixels and scales",
       "VXEngine.Scale(2, 2) VXEngine.DrawImage(c, 0, 0)",
       {{2, 2, kRed}, {20, 20, 0x0000FF}, {33, 33, kBlack}}},
      {"left set at the end of a frame",
       "VXEngine.SetCanvas(c) VXEngine.ClearCanvas(0xFF00FF00)",
       {{2, 2, kBlack}}},
      {"the next frame draws into the frame",
       "VXEngine.FillRect(0, 0, 4, 4, R) VXEngine.DrawImage(c, 10, 10)",
       {{1, 1, kRed}, {11, 11, 0x00FF00}}},
      {"a canvas does not draw itself",
       "VXEngine.SetCanvas(c) VXEngine.DrawImage(c, 0, 0) VXEngine.SetCanvas(0) VXEngine.DrawImage(c, 0, 0)",
       {{1, 1, 0x00FF00}}},
  };
  for (const PixelCase& each : cases) Expect(each);
  // Drawn into before any frame (as lf_InitWindow would), then only drawn.
  Run("early = VXEngine.CreateCanvas(8, 8) VXEngine.SetCanvas(early) VXEngine.ClearCanvas(0xFF00FFFF) "
      "VXEngine.FillRect(0, 0, 4, 4, R) VXEngine.SetCanvas(0)");
  Expect({"prepared before the frames",
          "VXEngine.DrawImage(early, 40, 10)",
          {{41, 11, kRed}, {46, 16, 0x00FFFF}, {30, 10, kBlack}}});
  // The same script again: the canvas must still hold its pixels after the frame that first used
  // it.
  Expect({"and still the next frame",
          "VXEngine.DrawImage(early, 40, 10)",
          {{41, 11, kRed}, {46, 16, 0x00FFFF}}});
  // 0/0 is how the script makes a NaN. The canvas c is freed before SetCanvas gets its id, and
  // white was loaded as a picture, not made as a canvas, so the two calls fail for different
  // reasons.
  Run(R"(huge = VXEngine.CreateCanvas(100000, 10) zero = VXEngine.CreateCanvas(0, 5) nan = VXEngine.CreateCanvas(0/0, 4)
         VXEngine.FreeImage(c) freed = VXEngine.SetCanvas(c) image = VXEngine.SetCanvas(white))");
  EXPECT_EQ(Number("(huge == nil and zero == nil and nan == nil) and 1 or 0"), 1);
  // Compared with false itself, as nil would mean that the script never came that far.
  EXPECT_EQ(Number("(freed == false and image == false) and 1 or 0"), 1);
  const std::string log = Log();
  EXPECT_NE(log.find("VXEngine.CreateCanvas: a canvas is 1 to 4096 pixels a side"), std::string::npos) << log;
  EXPECT_NE(log.find("VXEngine.SetCanvas: no image"), std::string::npos) << log;
  EXPECT_NE(log.find("VXEngine.SetCanvas: the image is not a canvas"), std::string::npos) << log;
}

// Both stacks take 256 entries, so of 300 pushes the last 44 fail, as does the one stored in
// overflow. The next frame must start with empty stacks: its pop fails, and the red at 1, 1 shows
// that neither the translation nor the one pixel clip is left.
TEST_F(DrawTest, StacksLeftPushedAreResetAtTheEndOfTheFrame) {
  Run("function begin_render() for i = 1, 300 do VXEngine.PushClip(0, 0, 1, 1) VXEngine.PushTransform() end "
      "VXEngine.Translate(30, 30) overflow = VXEngine.PushClip(0, 0, 1, 1) end");
  Frame();
  EXPECT_EQ(Number("overflow == false and 1 or 0"), 1);
  Expect({"afresh",
          "popped = VXEngine.PopClip() VXEngine.FillRect(0, 0, 4, 4, R)",
          {{1, 1, kRed}, {40, 40, kBlack}}});
  EXPECT_EQ(Number("popped == false and 1 or 0"), 1);
  const std::string log = Log();
  // The count is of entries held, so the refused pushes are not in it.
  EXPECT_NE(log.find("a frame ended with 256 transform and 256 clip pushes without pops"), std::string::npos)
      << log;
}

// The calls run in separate frames with a plain fill after them, which shows that a failure does
// not stop the script or the next drawing call.
TEST_F(DrawTest, BadArgumentsFailWithALogLineAndTheNextCallStillWorks) {
  struct Case {
    const char* call;
    const char* failure;  // the result, as Lua compares it
    const char* logged;
  };
  // The calls that fail return false, or 0 where a colour is asked for; 2^40 is one, as it does
  // not fit in 32 bits. The last two succeed: a colour without alpha is accepted, but a hint is
  // logged because it draws nothing.
  const Case cases[] = {
      {"VXEngine.DrawLine(nil, 0, 1, 1, R, 1)", "false", "VXEngine.DrawLine: argument 1 is not a number"},
      {"VXEngine.DrawRect(0, 0, 0/0, 4, R, 1)", "false",
       "VXEngine.DrawRect: argument 3 is not a finite number"},
      {"VXEngine.FillCircle(1/0, 0, 4, R)", "false",
       "VXEngine.FillCircle: argument 1 is not a finite number"},
      {"VXEngine.Translate('x', 0)", "false", "VXEngine.Translate: argument 1 is not a number"},
      {"VXEngine.DrawLine(0, 0, 4, 4, 2^40, 1)", "false", "VXEngine.DrawLine: a colour is 0xAARRGGBB"},
      {"VXEngine.FillPolygon({1, 2, 3}, R)", "false", "VXEngine.FillPolygon: a polygon has 3 to 4096 points"},
      {"VXEngine.FillPolygon({1, 2, 3, 'x', 5, 6}, R)", "false",
       "VXEngine.FillPolygon: a point is not a finite number"},
      {"VXEngine.FillPolygon(7, R)", "false", "VXEngine.FillPolygon: argument 1 is not a table"},
      {"VXEngine.DrawImageEx(99999, 0, 0, 1, 1, 0, 0, 1, 1, R)", "false",
       "VXEngine.DrawImageEx: no image 99999"},
      {"VXEngine.SetBlendMode(7)", "false", "VXEngine.SetBlendMode: the blend modes are"},
      {"VXEngine.SetSpriteFrame(12345, 1)", "false", "VXEngine.SetSpriteFrame: no sprite 12345"},
      {"VXEngine.SetSpriteFrame(VXEngine.CreateSprite('white.png', 0, 0, 4, 4), 2)", "false",
       "VXEngine.SetSpriteFrame: no such frame"},
      {"VXEngine.PopTransform()", "false", "VXEngine.PopTransform: no push to pop"},
      {"VXEngine.RGB(255, nil, 0)", "0", "VXEngine.RGB: argument 2 is not a number"},
      {"VXEngine.DrawLine(0, 0, 4, 4, 0xFF0000, 1)", "true",
       "colour 0xFF0000 has alpha 0 and draws nothing; opaque is 0xFFFF0000"},
      {"VXEngine.FillRect(0, 0, 4, 4, 0x00FF00)", "true", "VXEngine.FillRect: colour 0x00FF00 has alpha 0"},
  };
  for (const Case& each : cases) {
    Run((std::string("function begin_render() result = ") + each.call +
         " after = VXEngine.FillRect(0, 0, 1, 1, R) end")
            .c_str());
    Frame();
    // The comparison is made in Lua, where nil equals neither false nor 0, so a function that
    // returned nothing is caught too.
    EXPECT_EQ(Number((std::string("result == ") + each.failure + " and 1 or 0").c_str()), 1) << each.call;
    EXPECT_EQ(Number("after == true and 1 or 0"), 1) << each.call;
  }
  const std::string log = Log();
  for (const Case& each : cases)
    EXPECT_NE(log.find(each.logged), std::string::npos) << each.logged << "\n" << log;
}

TEST_F(DrawTest, ColoursHaveAnUnmistakableOpaqueForm) {
  EXPECT_EQ(Number("VXEngine.RGB(255, 0, 16)"), 0xFFFF0010u);
  EXPECT_EQ(Number("VXEngine.RGBA(1, 2, 3, 128)"), 0x80010203u);
  // Channels out of range are clamped and fractions rounded: 300, -5 and 2.6 become 255, 0 and 3,
  // and RGB itself adds alpha 255.
  EXPECT_EQ(Number("VXEngine.RGB(300, -5, 2.6)"), 0xFFFF0003u);
  EXPECT_EQ(Number("VXEngine.Opaque(0x00FF00)"), 0xFF00FF00u);
  // 0xFF0000 by itself has alpha 0 and would leave the pixel black, so red here shows that Opaque
  // set the alpha.
  Expect(
      {"an opaque colour draws", "VXEngine.FillRect(0, 0, 4, 4, VXEngine.Opaque(0xFF0000))", {{1, 1, kRed}}});
}

TEST_F(DrawTest, TheStandardLibrariesScriptsNeedAreOpenAndDiskLoadersAreNot) {
  EXPECT_EQ(Number("(type(pairs) == 'function' and type(string.format) == 'function' and type(table.insert) "
                   "== 'function' "
                   "and type(math.floor) == 'function' and type(coroutine.wrap) == 'function' and "
                   "type(pcall) == 'function' "
                   "and type(tostring) == 'function') and 1 or 0"),
            1);
  // A global that was not opened reads as nil in Lua, so comparing the names with nil is enough to
  // show that these are absent.
  EXPECT_EQ(Number("(dofile == nil and loadfile == nil and io == nil and os == nil and debug == nil and "
                   "require == nil) and 1 or 0"),
            1);
}

}  // namespace
