// The engine on SDL's dummy video driver with the software renderer: real drawing, read back as pixels.
#include "libs/2dengine/engine.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "libs/2dengine/canvas.h"
#include "libs/2dengine/input.h"
#include "libs/2dengine/log_manager.h"
#include "libs/2dengine/test_engine.h"
#include "platform/paths.h"
#include "platform/test_bmp.h"
#include "platform/test_folder.h"
#include "platform/text.h"

namespace {

using namespace engine_testing;

// Both sprites are cut from one white image, so the colour of a pixel comes from SetColor alone
// and tells which sprite drew it.
TEST_F(EngineTest, SpritesDrawWithColourHotSpotScaleAndRotation) {
  AddPack(u"a.vxp", {{"white.bmp", EncodeImage(8, 2, 0xFFFFFFFF, false)}});
  vx2d::Sprite* square = engine->CreateSprite(u"white.bmp", 0, 0, 2, 2);
  vx2d::Sprite* bar = engine->CreateSprite(u"white.bmp", 0, 0, 8, 2);
  ASSERT_NE(square, nullptr);
  ASSERT_NE(bar, nullptr);
  // A file that cannot be found gives no sprite at all, not one without a picture.
  EXPECT_EQ(engine->CreateSprite(u"missing.bmp", 0, 0, 1, 1), nullptr);
  square->SetColor(0xFF00FF00);
  // The hot spot is the point of the sprite that lands on the drawing position and about which it
  // scales and turns. Here it is the middle of the 2 x 2 square, and below the middle of the 8 x 2
  // bar.
  square->SetHotSpot(1, 1);
  bar->SetHotSpot(4, 1);
  bar->SetColor(0xFF0000FF);

  engine->BeginFrame(0);
  engine->ClearFrame(0);
  engine->DrawSprite(square, 10, 10, 0, 4, 0);  // a yScale of 0 takes xScale: 8 x 8 around (10, 10)
  engine->DrawSprite(bar, 40, 24, std::numbers::pi_v<float> / 2, 1, 1);  // upright: x 39..40, y 20..27
  const auto image = engine->Capture(engine->GetWindowRect());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width, kWidth);
  ASSERT_EQ(image->height, kHeight);
  // Scale 4 puts the square's edges 4 pixels from (10, 10), so it fills 6 to 13 on both axes. The
  // points (6, 6) and (13, 13) are its outermost corners, while (5, 5) and (14, 14) are the first
  // pixels outside.
  EXPECT_EQ(Rgb(image->At(6, 6)), 0x00FF00u);
  EXPECT_EQ(Rgb(image->At(13, 13)), 0x00FF00u);
  EXPECT_EQ(Rgb(image->At(5, 5)), 0u);
  EXPECT_EQ(Rgb(image->At(14, 14)), 0u);
  EXPECT_EQ(Rgb(image->At(40, 21)), 0x0000FFu);
  EXPECT_EQ(Rgb(image->At(40, 26)), 0x0000FFu);
  EXPECT_EQ(Rgb(image->At(36, 24)), 0u);  // where the bar would lie unrotated
  EXPECT_EQ(Rgb(image->At(43, 24)), 0u);
  engine->DestroySprite(bar);
}

// A batch draws what single draws of the same sprite with the same colours draw.
TEST_F(EngineTest, ABatchOfSpritesDrawsAsSingleDraws) {
  AddPack(u"a.vxp", {{"white.bmp", EncodeImage(8, 2, 0xFFFFFFFF, false)}});
  vx2d::Sprite* bar = engine->CreateSprite(u"white.bmp", 0, 0, 8, 2);
  ASSERT_NE(bar, nullptr);
  bar->SetHotSpot(4, 1);
  bar->SetColor(0xFF123456);
  // Each entry is x, y, rotation, scale and colour. Together they cover a plain copy, a quarter
  // turn, a doubled half-transparent copy and a negative scale, which mirrors the bar through its
  // hot spot.
  const vx2d::SpriteInstance instances[] = {
      {12, 10, 0, 1, 0xFFFF0000},
      {40, 24, std::numbers::pi_v<float> / 2, 1, 0xFF00FF00},
      {20, 36, 0, 2, 0x800000FF},
      {52, 10, 0, -1, 0xFFFFFF00},
  };
  // Gives both ways of drawing a fresh frame on the same background, so the captures can differ
  // only through the drawing itself. The dark grey also makes the half-transparent copy depend on
  // correct blending.
  const auto frame = [this](const std::function<void()>& draw) {
    engine->BeginFrame(0);
    engine->ClearFrame(0xFF202020);
    draw();
    return engine->Capture(engine->GetWindowRect());
  };
  const auto single = frame([&] {
    for (const vx2d::SpriteInstance& instance : instances) {
      bar->SetColor(instance.argb);
      // The last argument, a y scale of 0, makes the single draw use instance.scale on both axes,
      // as the batch does with its one scale.
      engine->DrawSprite(bar, instance.x, instance.y, instance.rotation, instance.scale, 0);
    }
  });
  // A colour no instance uses. If the batch drew with it, the pixels would differ, and if the
  // batch left an instance's colour on the sprite, the GetColor check would show it.
  bar->SetColor(0xFF123456);
  const auto batch = frame([&] { engine->DrawSprites(bar, instances); });
  ASSERT_NE(single, nullptr);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(bar->GetColor(), 0xFF123456u) << "the sprite keeps its own colour";
  // The middle of every copy, away from the edges where two rasterisers may round differently.
  const struct {
    // Two points for each copy. The doubled one, for example, is 16 x 4 around (20, 36) and covers
    // x 12 to 27 and y 34 to 37, so (16, 35) lies well inside it.
    int x, y;
  } inside[] = {{12, 10}, {10, 9}, {40, 24}, {40, 21}, {20, 36}, {16, 35}, {52, 10}, {54, 9}};
  for (const auto& at : inside) {
    EXPECT_EQ(Rgb(batch->At(at.x, at.y)), Rgb(single->At(at.x, at.y))) << at.x << "," << at.y;
  }
  // Comparing the two images is not enough, since both could be empty or wrong in the same way;
  // these checks pin absolute colours. Unrotated, the second bar would reach from x 36 to 43 and
  // cover (36, 24).
  EXPECT_EQ(Rgb(batch->At(12, 10)), 0xFF0000u);
  EXPECT_EQ(Rgb(batch->At(36, 24)), 0x202020u) << "the turned bar is upright, not lying across";
  engine->DestroySprite(bar);
}

TEST_F(EngineTest, MagentaIsTransparentInImagesWithoutAlpha) {
  // The bitmap's first pixel is magenta and its second blue, without alpha. The glass image has
  // real alpha, so its transparency has to come from there and not from the colour key.
  AddPack(u"a.vxp", {{"Skin\\keyed.bmp", EncodeImage(2, 1, 0xFF0000FF, false, 0xFFFF00FF)},
                     {"glass.png", EncodeImage(1, 1, 0x80FFFFFF, true)}});
  // The backslash is escaped twice: four in the C++ source are two in the Lua source and one in
  // the file name.
  Run("keyed = VXEngine.LoadImage('Skin\\\\keyed.bmp') glass = VXEngine.LoadImage('glass.png')");
  Run(R"(function begin_render()
           VXEngine.FillRect(0, 0, 64, 48, 0xFFFF0000)
           VXEngine.DrawImage(keyed, 10, 10)
           VXEngine.DrawImage(glass, 20, 20)
         end)");
  // GetImageSize returns width and height; the extra parentheses make Lua keep the first value
  // only.
  EXPECT_EQ(Number("(VXEngine.GetImageSize(keyed))"), 2);
  const auto image = Frame();
  EXPECT_EQ(Rgb(image->At(10, 10)), 0xFF0000u);  // the magenta pixel shows the red below
  EXPECT_EQ(Rgb(image->At(11, 10)), 0x0000FFu);
  const std::uint32_t blended = image->At(20, 20);  // half-transparent white over red
  // White at alpha 0x80 over 0xFF0000 leaves red at 0xFF and lifts green from 0 to about 0x80. The
  // tolerances allow for rounding in the blend.
  EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xFF), 0xFF, 3);
  EXPECT_NEAR(static_cast<int>((blended >> 8) & 0xFF), 0x80, 2);
}

TEST_F(EngineTest, EveryBmpDepthIsOpaqueWithMagentaTransparent) {
  // Magenta, blue and green; in the 32-bit file the unused fourth bytes vary and must not count as alpha.
  const std::vector<std::vector<std::uint32_t>> pixels = {{0x00FF00FF, 0x000000FF, 0x8000FF00}};
  for (const int depth : {8, 24, 32}) {
    const std::string file = platform::testing::BmpFile(pixels, depth);
    // Pack and picture carry the depth in their names, so a round cannot be answered with the
    // picture of the round before.
    const std::u16string pack = u"bmp" + platform::Utf8ToWide(std::to_string(depth)) + u".vxp";
    AddPack(pack, {{"Skin\\depth" + std::to_string(depth) + ".bmp", {file.begin(), file.end()}}});
    Run(("picture = VXEngine.LoadImage('Skin\\\\depth" + std::to_string(depth) + ".bmp')").c_str());
    Run(R"(function begin_render()
             VXEngine.FillRect(0, 0, 64, 48, 0xFFFF0000)
             VXEngine.DrawImage(picture, 10, 10)
           end)");
    const auto image = Frame();
    EXPECT_EQ(Rgb(image->At(10, 10)), 0xFF0000u) << depth << "-bit: the magenta pixel shows the red below";
    EXPECT_EQ(Rgb(image->At(11, 10)), 0x0000FFu) << depth << "-bit";
    EXPECT_EQ(Rgb(image->At(12, 10)), 0x00FF00u) << depth << "-bit";
  }
}

// The same name is loaded twice with a different file behind it each time. The second load must
// notice the change, and the first id must keep its old picture.
TEST_F(EngineTest, AFileReplacedOnDiskIsReadAfresh) {
  auto write = [&](int width, std::uint32_t argb) {
    const auto bytes = EncodeImage(width, 1, argb, true);
    folder.Write("Image/head.png", std::string(bytes.begin(), bytes.end()));
  };
  write(1, 0xFFFF0000);
  Run("held = VXEngine.LoadImage('Image\\\\head.png')");
  write(2, 0xFF0000FF);  // the picture downloaded again under its name
  Run("fresh = VXEngine.LoadImage('Image\\\\head.png')");
  // The first file is 1 pixel wide and the second 2, so a width of 2 shows that the second load
  // did not reuse the first picture.
  EXPECT_EQ(Number("(VXEngine.GetImageSize(fresh))"), 2);
  Run(R"(function begin_render()
           VXEngine.DrawImage(held, 0, 0)
           VXEngine.DrawImage(fresh, 0, 1)
         end)");
  const auto image = Frame();
  // `held` is drawn in row 0 and `fresh` in row 1. The point (1, 1) is the second pixel of
  // `fresh`, which the old one-pixel picture could not have filled.
  EXPECT_EQ(Rgb(image->At(0, 0)), 0xFF0000u) << "a holder keeps the picture it had";
  EXPECT_EQ(Rgb(image->At(1, 1)), 0x0000FFu);
  std::filesystem::remove(folder.path() / "Image/head.png");
  // `fresh` still holds the decoded picture, yet loading fails: a picture in memory does not stand
  // in for a file that was deleted.
  EXPECT_EQ(Number("VXEngine.LoadImage('Image\\\\head.png') == nil and 1 or 0"), 1) << "a file that is gone";
}

// The file is changed in a way the engine cannot notice, so the colour shows where a load got its
// picture: red means the decoded image was reused, blue that the file was read again.
TEST_F(EngineTest, ImagesNothingHoldsAreLetGoAndReadAgain) {
  // Pictures of one size, so that only the time tells the files apart.
  auto write = [&](std::uint32_t argb) {
    const auto bytes = EncodeImage(1, 1, argb, false);
    folder.Write("pic.png", std::string(bytes.begin(), bytes.end()));
  };
  auto frames = [&] {
    // Unused images are let go as frames pass, not at the moment of FreeImage, so the test has to
    // run a good number of frames.
    for (int i = 0; i < 120; ++i) Frame();
  };
  auto drawn = [&] {
    // `probe` is a global looked up at every call, so the function draws whichever id it holds at
    // that moment.
    Run("function begin_render() VXEngine.DrawImage(probe, 0, 0) end");
    return Rgb(Frame()->At(0, 0));
  };
  write(0xFFFF0000);
  Run("held = VXEngine.LoadImage('pic.png') probe = VXEngine.LoadImage('pic.png')");
  const auto written = std::filesystem::last_write_time(folder.path() / "pic.png");
  write(0xFF0000FF);
  // With the old time put back and the same picture size, the changed file passes for the one
  // already loaded.
  std::filesystem::last_write_time(folder.path() / "pic.png", written);  // looks unchanged
  frames();
  Run("VXEngine.FreeImage(probe) probe = VXEngine.LoadImage('pic.png')");
  EXPECT_EQ(drawn(), 0xFF0000u);  // still held by `held`: the decoded image stays
  // Both ids are freed, so no script holds the texture during the next frames. `probe` is cleared
  // because begin_render is still defined and goes on using it.
  Run("VXEngine.FreeImage(probe) VXEngine.FreeImage(held) probe = nil");
  frames();
  Run("probe = VXEngine.LoadImage('pic.png')");
  EXPECT_EQ(drawn(), 0x0000FFu);  // let go, so read afresh
}

TEST_F(EngineTest, TextRendersInTheCjkFont) {
  // The glyphs come from a font of the machine, so without one there is nothing to measure.
  if (vx2d::FindFontFile().empty()) GTEST_SKIP() << "no font installed";
  const std::string chinese = platform::Utf8ToAnsi("中文");
  // Script strings are ANSI, so the text is converted first and then set as a global with its
  // length. Its bytes never pass through the Lua parser as source text.
  lua_pushlstring(L, chinese.data(), chinese.size());
  lua_setglobal(L, "chinese");
  Run("function begin_render() VXEngine.DrawText(chinese, 2, 2, 24, 0xFFFFFFFF) end");
  Run("tw, th = VXEngine.GetTextSize(chinese, 24)");
  // Two full-width characters at size 24 take about 48 pixels, so more than 30 means that both
  // were measured; a single one would stay below.
  EXPECT_GT(Number("tw"), 30);
  EXPECT_GT(Number("th"), 20);
  const auto image = Frame();
  int lit = 0;
  for (int y = 0; y < kHeight; ++y) {
    // The text is white on black with grey edges. For greys the comparison of the whole number
    // works as a brightness test, so this counts pixels lighter than half.
    for (int x = 0; x < kWidth; ++x) lit += Rgb(image->At(x, y)) > 0x808080 ? 1 : 0;
  }
  EXPECT_GT(lit, 40);  // two filled ideographs, not a pair of empty boxes
  EXPECT_EQ(Rgb(image->At(63, 47)), 0u);
}

// Three layers overlap so that the order can be read from single pixels: red everywhere from
// begin_render, the blue button over it, and a green square from end_render on top of the button.
TEST_F(EngineTest, GuiIsDrawnBetweenTheBeginAndEndRenderCallbacks) {
  // The button has no text, so no letters can cover the pixels that are checked.
  Run(R"(button = VXEngine.CreateButton(0, 0, 20, 20, '')
         VXEngine.SetElementColor(button, 0xFFFFFFFF, 0xFF0000FF)
         function begin_render() VXEngine.FillRect(0, 0, 64, 48, 0xFFFF0000) end
         function end_render() VXEngine.FillRect(10, 10, 5, 5, 0xFF00FF00) end
         function frame_update() updates = (updates or 0) + 1 end)");
  const auto image = Frame();
  // (2, 2) lies in the button alone, (12, 12) in the button and the green square, and (30, 30)
  // outside both. A wrong order would change the first or the second.
  EXPECT_EQ(Rgb(image->At(2, 2)), 0x0000FFu);
  EXPECT_EQ(Rgb(image->At(12, 12)), 0x00FF00u);
  EXPECT_EQ(Rgb(image->At(30, 30)), 0xFF0000u);
  // One Frame() has run so far, so frame_update must have been called exactly once.
  EXPECT_EQ(Number("updates"), 1);
  engine->SetState(kStateGui, 0);
  // With the GUI state off the button is not drawn, and the red that begin_render still paints
  // shows in its place.
  EXPECT_EQ(Rgb(Frame()->At(2, 2)), 0xFF0000u);
}

TEST_F(EngineTest, PackReadsSearchPacksInTheOrderAdded) {
  // Both packs hold the same script name with different content, so the byte read tells which pack
  // answered. The names found in one pack only show that the search goes on to the next.
  AddPack(u"first.vxp", {{"Hall\\Script\\GameWnd.ll", {'1'}}, {"only-first", {'a'}}});
  AddPack(u"second.vxp", {{"Hall\\Script\\GameWnd.ll", {'2'}}, {"only-second", {'b', 'c'}}});
  // A pack that does not exist is refused, and the reads below show that the packs added before
  // still work.
  EXPECT_FALSE(engine->AddPack(u"absent.vxp"));
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(engine->ReadFile("Hall\\Script\\GameWnd.ll", &data, &size));
  EXPECT_EQ(data[0], '1');
  ASSERT_TRUE(engine->ReadFile("only-second", &data, &size));
  EXPECT_EQ(size, 2u);
  EXPECT_FALSE(engine->ReadFile("nowhere", &data, &size));
  // The file exists, so this failure comes from the missing data pointer alone.
  EXPECT_FALSE(engine->ReadFile("only-first", nullptr, &size));
}

TEST_F(EngineTest, ResourcesComeFromThePacksOrTheApplicationFolder) {
  AddPack(u"a.vxp", {{"packed.psi", {1, 2, 3}}});
  folder.Write("Effects/Spark.psi", std::string("\x05\x06", 2));
  std::uint32_t size = 0;
  const std::uint8_t* packed = engine->ReadResource("packed.psi", &size);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(size, 3u);
  // What ReadResource returns is handed back with ReleaseResource, whether it came from a pack or
  // from the folder.
  engine->ReleaseResource(packed);
  // The file was written as Effects/Spark.psi, so the lookup has to ignore case and accept
  // backslashes.
  const std::uint8_t* loose = engine->ReadResource("effects\\spark.psi", &size);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(loose[1], 6);
  engine->ReleaseResource(loose);
  EXPECT_EQ(engine->ReadResource("effects\\none.psi", &size), nullptr);
}

TEST_F(EngineTest, LogFileIsNamedRelativeToTheApplicationFolder) {
  engine->SetText(kTextLogFile, u"log.txt");
  CVXLogManager::GetSingletonPtr()->LogMessage(u"Lua error return function ：boom", LML_CRITICAL);
  // The log is one object for the whole process. Taking it off the file before reading also keeps
  // later messages out of this test's folder.
  CVXLogManager::GetSingletonPtr()->SetFile({});
  const std::string text = platform::testing::TempFolder::Read(folder.path() / "log.txt");
  // The line must hold the level in brackets, the text as UTF-8 with its full-width colon, and a
  // line break at the end.
  EXPECT_NE(text.find("[critical] Lua error return function ：boom\n"), std::string::npos);
}

TEST_F(EngineTest, PointerAndKeyMessagesReachTheReceiver) {
  // The return value is the receiver's own answer: true at first, false once `answer` is changed.
  // Messages are recorded in both cases.
  EXPECT_TRUE(Pointer(kMouseMove, 5, 6));
  receiver.answer = false;
  // The wheel distance travels as an unsigned value, so -240 wraps around here and must come back
  // as a signed -240 in `third`.
  EXPECT_FALSE(Message(kMouseWheel, static_cast<std::uintptr_t>(-240), vx2d::PackPoint(7, 8)));
  EXPECT_FALSE(Pointer(kMouseRightDown, 1, 2));
  EXPECT_FALSE(Key(vx2d::kWmKeyDown, 44));
  EXPECT_FALSE(Key(vx2d::kWmKeyUp, 44));
  ASSERT_EQ(receiver.events.size(), 5u);
  EXPECT_EQ(receiver.events[0].type, kEngineEventMouse);
  EXPECT_EQ(receiver.events[0].code, kMouseMove);
  EXPECT_EQ(receiver.events[0].x, 5);
  EXPECT_EQ(receiver.events[0].y, 6);
  EXPECT_EQ(receiver.events[1].code, kMouseWheel);
  EXPECT_EQ(receiver.events[1].third, -240);
  EXPECT_EQ(receiver.events[2].code, kMouseRightDown);
  EXPECT_EQ(receiver.events[3].type, kEngineEventKey);
  EXPECT_EQ(receiver.events[3].key.keyCode, 44);
  EXPECT_EQ(receiver.events[3].key.pressed, 1);
  EXPECT_EQ(receiver.events[4].key.pressed, 0);  // the release the hall takes as Print Screen
}

TEST_F(EngineTest, ButtonsTakeTheirClicksAndNameThemselvesToScripts) {
  Run("ok = VXEngine.CreateButton(10, 10, 20, 20, 'OK')");
  const auto id = static_cast<std::int32_t>(Number("ok"));
  ASSERT_GT(id, 0);
  // There was no move before this press, so the engine itself has to notice that the pointer
  // entered the button and report that first.
  EXPECT_TRUE(Pointer(kMouseLeftDown, 15, 15));
  EXPECT_TRUE(Pointer(kMouseLeftUp, 16, 16));
  receiver.answer = false;
  // The button covers 10 to 30, so this press is outside. It first makes the pointer leave the
  // button and then reaches the receiver as an ordinary mouse event.
  EXPECT_FALSE(Pointer(kMouseLeftDown, 50, 40));  // nothing there: the scripts get it
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;
  for (const Recorded& event : receiver.events) seen.emplace_back(event.type, event.code);
  // The list fixes the order as well as the content. Neither the press nor the release on the
  // button shows up as a mouse event, because the button consumed them.
  const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{kEngineEventGui, kGuiMouseEnter},
                                                                       {kEngineEventGui, kGuiPressed},
                                                                       {kEngineEventGui, kGuiClicked},
                                                                       {kEngineEventGui, kGuiMouseLeave},
                                                                       {kEngineEventMouse, kMouseLeftDown}};
  EXPECT_EQ(seen, expected);
  // Event 2 is the click, and its sender is the number CreateButton gave to the script, so scripts
  // can match the two.
  EXPECT_EQ(receiver.events[2].sender, id);
  Run("VXEngine.DestroyElement(ok)");
  // The old id no longer finds an element, so the call answers false.
  EXPECT_EQ(Number("VXEngine.SetElementText(ok, 'x') and 1 or 0"), 0);
}

TEST_F(EngineTest, TextEditsTakeCharactersCompositionsAndSentText) {
  Run("edit = VXEngine.CreateEdit(0, 0, 60, 20, 14)");
  // The click gives the edit the focus; the characters and keys below name no element and go to
  // whichever has it.
  Pointer(kMouseLeftDown, 5, 5);
  Pointer(kMouseLeftUp, 5, 5);
  EXPECT_EQ(Number("VXEngine.GetFocus()"), Number("edit"));
  EXPECT_TRUE(Message(vx2d::kWmChar, u'a', 1));
  EXPECT_TRUE(Message(vx2d::kWmChar, u'b', 1));
  // The edit now holds "ab中" with the caret at the end. The left key moves the caret between b and
  // 中, and the backspace then removes b, which leaves "a中".
  engine->SendText(u"中");
  EXPECT_TRUE(Key(vx2d::kWmKeyDown, 0x25));  // left: consumed by the edit
  EXPECT_TRUE(Key(vx2d::kWmKeyDown, 0x08));  // backspace removes the b
  Run("text = VXEngine.GetElementText(edit)");
  lua_getglobal(L, "text");
  // GetElementText hands scripts ANSI bytes, so they are converted back before being compared with
  // the UTF-8 literal.
  EXPECT_EQ(platform::AnsiToUtf8(lua_tostring(L, -1)), "a中");
  lua_pop(L, 1);
  const auto image = Frame();  // an edit with a caret and CJK text draws without trouble
  // The point is inside the 60 x 20 edit but to the right of the short text, so it shows the white
  // background.
  EXPECT_EQ(Rgb(image->At(30, 10)), 0xFFFFFFu);
}

TEST_F(EngineTest, EditsDrawTheirTextAtTheSizeAsked) {
  if (vx2d::FindFontFile().empty()) GTEST_SKIP() << "no font installed";
  auto litPixels = [&](int size) {
    // In the first round `big` is nil and the id 0 is passed, which names no element and just
    // gives false. Later rounds remove the previous edit, so only one is on screen.
    Run(("VXEngine.DestroyElement(big or 0) big = VXEngine.CreateEdit(0, 0, 64, 48, " + std::to_string(size) +
         ") VXEngine.SetElementText(big, 'W')")
            .c_str());
    const auto image = Frame();
    int lit = 0;
    // The two outermost pixels on each side are left out, so a dark border would not count as
    // text. Counted are dark pixels, since an edit draws dark text on white.
    for (int y = 2; y < kHeight - 2; ++y) {
      for (int x = 2; x < kWidth - 2; ++x) lit += Rgb(image->At(x, y)) < 0x404040 ? 1 : 0;
    }
    return lit;
  };
  // Size 36 is 3.6 times size 10 in both directions, about 13 times the area, so a factor of 3
  // leaves room for thin strokes and still fails if the size is ignored.
  EXPECT_GT(litPixels(36), 3 * litPixels(10));
}

TEST_F(EngineTest, PumpFeedsTheHookWhichOffersInputBack) {
  std::vector<std::uint32_t> seen;
  engine->SetWindowMessageHook([&](WindowHandle hwnd, const vx2d::WindowMessage& message) {
    EXPECT_EQ(hwnd, 77);
    seen.push_back(message.message);
    if (message.message == vx2d::kWmClose) {
      // The variable is cleared and the hook returns at once, because neither it nor the code
      // below may use the engine after its release.
      engine->Release();  // the window procedure destroys the window while the pump runs
      engine = nullptr;
      return;
    }
    // The hook sees a message first and offers it to the engine itself; that is how the key gets
    // to the receiver.
    engine->HandleMessage(hwnd, message.message, message.wParam, message.lParam, nullptr);
  });
  std::uint32_t windowId = 0;
  // SDL numbers its windows from 1, and an injected event must carry the right number, so the ids
  // are tried until one belongs to a window.
  for (std::uint32_t id = 1; id < 10000 && windowId == 0; ++id) {
    if (SDL_GetWindowFromID(id) != nullptr) windowId = id;
  }
  ASSERT_NE(windowId, 0u);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = windowId;
  key.key.state = SDL_PRESSED;
  key.key.keysym.scancode = SDL_SCANCODE_F5;
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = windowId;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  // Drops what creating the window left in the queue, so the pump gets just the three events
  // pushed below.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  // This second key comes after the close, so the pump must not deliver it any more.
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  // The hook sets `engine` to null while PumpEvents is running, so the call goes through a copy of
  // the pointer.
  vx2d::Engine* pumping = engine;
  pumping->PumpEvents();
  EXPECT_EQ(engine, nullptr);
  EXPECT_NE(std::find(seen.begin(), seen.end(), vx2d::kWmKeyDown), seen.end());
  EXPECT_EQ(seen.back(), vx2d::kWmClose);  // nothing after the release
  ASSERT_FALSE(receiver.events.empty());
  // SDL's scancode for F5 arrives as 0x74, the Windows virtual-key code of that key.
  EXPECT_EQ(receiver.events[0].key.keyCode, 0x74);
}

// The callbacks are plain functions without arguments, so the engine they act on and what they
// observe pass through these globals.
vx2d::Engine* g_releasing = nullptr;
bool g_aliveAfterRelease = false;
bool g_endRenderCalled = false;
bool ReleaseFromCallback() {
  g_releasing->Release();
  g_aliveAfterRelease = SDL_WasInit(SDL_INIT_VIDEO) != 0;  // the engine's video start is still held
  return true;
}
bool NoteEndRender() {
  g_endRenderCalled = true;
  return true;
}

TEST_F(EngineTest, ReleaseFromInsideACallbackWaitsForItToReturn) {
  Run("button = VXEngine.CreateButton(0, 0, 64, 48, 'x')");
  g_releasing = engine;
  engine->SetCallback(kCallbackBeginRender, ReleaseFromCallback);
  engine->SetCallback(kCallbackEndRender, NoteEndRender);
  engine->BeginFrame(0);
  vx2d::Engine* released = engine;
  // Cleared before the render call, because the released engine must not be used or released again
  // through this variable.
  engine = nullptr;
  released->RenderFrame();  // the GUI is not drawn by a released engine, and nothing is touched after
  EXPECT_TRUE(g_aliveAfterRelease) << "deleted while its callback still ran";
  EXPECT_FALSE(g_endRenderCalled) << "the released engine carried on with the frame";
  // The engine held the last start of SDL's video part, so a count of 0 shows that it was really
  // deleted once the callback had returned.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "not deleted when the callback returned";
  // The Lua state is still there, but its engine id finds nothing, so the create function gives
  // nil.
  EXPECT_EQ(Number("VXEngine.CreateButton(0, 0, 1, 1, 'y') == nil and 1 or 0"), 1);
}

TEST_F(EngineTest, CaptureSavesAJpeg) {
  Run("function begin_render() VXEngine.FillRect(0, 0, 64, 48, 0xFF0000FF) end");
  Frame();
  const CVXRect window = engine->GetWindowRect();
  // This rectangle lies wholly to the left of the window. Without any overlap there is no image,
  // not an empty one.
  EXPECT_EQ(engine->Capture(CVXRect(window.left - 100, window.top, window.left - 10, window.top + 10)),
            nullptr);
  const auto part =
      engine->Capture(CVXRect(window.left - 10, window.top + 8, window.left + 16, window.top + 100));
  ASSERT_NE(part, nullptr);
  // The rectangle begins 10 pixels left of the window and ends 16 pixels inside it, so 16 columns
  // remain. It starts at row 8 and runs past the bottom, which leaves kHeight - 8 rows.
  EXPECT_EQ(part->width, 16);  // cut to the window
  EXPECT_EQ(part->height, kHeight - 8);
  EXPECT_EQ(part->At(0, 0), 0xFF0000FFu);

  // SaveImage takes its file name in ANSI. The Chinese name checks that it is turned into the
  // right name on disk.
  const std::string name = platform::Utf8ToAnsi((folder.path() / "截图.jpg").string());
  ASSERT_TRUE(engine->SaveImage(*part, name));
  const std::string bytes = platform::testing::TempFolder::Read(folder.path() / "截图.jpg");
  ASSERT_GT(bytes.size(), 3u);
  // A JPEG file begins with the bytes FF D8. Decoding it below then shows that the whole file is
  // readable and has the right size.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
  SDL_Surface* decoded = IMG_Load((folder.path() / "截图.jpg").c_str());
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->w, 16);
  EXPECT_EQ(decoded->h, kHeight - 8);
  SDL_FreeSurface(decoded);
  // A folder that does not exist makes saving answer false; it is not created on the way.
  EXPECT_FALSE(
      engine->SaveImage(*part, platform::Utf8ToAnsi((folder.path() / "no/such/dir/x.jpg").string())));

  engine->PrintScreen();
  int written = 0;
  // PrintScreen picks the file name itself, so the test counts the pictures in the `screen`
  // folder. A missing folder would make the iterator throw and fail the test as well.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "screen")) {
    written += entry.path().extension() == ".jpg";
  }
  EXPECT_EQ(written, 1);
}

TEST_F(EngineTest, CaptureReadsTheHallFrameAlsoInFullScreen) {
  Run(R"(function begin_render()
           VXEngine.FillRect(0, 0, 64, 48, 0xFF00FF00)
           VXEngine.FillRect(60, 40, 4, 8, 0xFFFF0000)
         end)");
  // Full screen comes first and the window second, so the way back is tested too. The captured
  // size must stay that of the frame and not become that of the screen.
  for (int fullscreen : {1, 0}) {
    engine->SetState(kStateFullscreen, fullscreen);
    Frame();
    const auto image = engine->Capture(engine->GetWindowRect());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, kWidth);
    EXPECT_EQ(Rgb(image->At(0, 0)), 0x00FF00u) << fullscreen;
    EXPECT_EQ(Rgb(image->At(63, 47)), 0xFF0000u) << fullscreen;
  }
}

TEST_F(EngineTest, ScriptFunctionsRefuseBadIdsAndReadArgumentsFromTheTop) {
  Run(R"(r1 = VXEngine.DrawImage(12345, 0, 0)
         r2 = VXEngine.LoadImage('missing.png')
         r3 = VXEngine.SetSpriteColor(99, 0xFFFFFFFF)
         r4 = VXEngine.CreateSprite(nil, 0, 0, 1, 1)
         r5 = VXEngine.GetElementText(4242))");
  // Each kind of function has its own answer to a bad argument: drawing and setting give false,
  // loading and creating nil, and reading text an empty string.
  EXPECT_EQ(Number("r1 == false and 1 or 0"), 1);
  EXPECT_EQ(Number("r2 == nil and 1 or 0"), 1);
  EXPECT_EQ(Number("r3 == false and 1 or 0"), 1);
  EXPECT_EQ(Number("r4 == nil and 1 or 0"), 1);
  EXPECT_EQ(Number("r5 == '' and 1 or 0"), 1);
  // Numbers far outside any screen, infinities and NaN draw nothing harmful.
  AddPack(u"a.vxp", {{"dot.png", EncodeImage(2, 2, 0xFFFFFFFF, true)}});
  // In Lua 0/0 is NaN and 1/0 is infinity. The edit gets the focus so that drawing a focused
  // element is also tried with an impossible rectangle and text size.
  Run(R"(dot = VXEngine.LoadImage('dot.png')
         spr = VXEngine.CreateSprite('dot.png', 1e300, -1e300, 0/0, 1e40)
         box = VXEngine.CreateEdit(-1e300, 1e300, 1/0, -1/0, 1e12)
         VXEngine.SetFocus(box)
         function begin_render()
           VXEngine.DrawImageRect(dot, 1e300, -1e300, 0/0, 1e40, -1/0, 1/0, 1e20, -1e20)
           VXEngine.FillRect(-1e300, 0/0, 1e300, 1e300, 0xFFFFFFFF)
           VXEngine.DrawSprite(spr, 0/0, 1e300, 1/0, -1e300, 0)
           VXEngine.DrawText('x', 1e300, -1e300, -1e12, 1e300)
         end)");
  // No pixel is checked here; the test passes this step when the frame finishes.
  Frame();
  // An extra first argument does not shift the others.
  Run("function begin_render() VXEngine.FillRect('extra', 0, 0, 64, 48, 0xFF00FF00) end");
  // FillRect takes five arguments and gets six. They are counted back from the last one, so
  // 'extra' is skipped and 0 is still read as x.
  EXPECT_EQ(Rgb(Frame()->At(1, 1)), 0x00FF00u);
  // Scripts that outlive their engine get failures, not crashes.
  engine->Release();
  // The Lua state is used after this, but the released engine must not be touched again through
  // the variable.
  engine = nullptr;
  Run("late = VXEngine.CreateButton(0, 0, 1, 1, 'x')");
  EXPECT_EQ(Number("late == nil and 1 or 0"), 1);
}

// Does without the fixture, because it has to act on an engine before Init has made the window.
TEST(EngineWindowTest, IsMadeWhereTheHostPlacedItAndShownOnce) {
  // Has to be set before the engine starts SDL's video part, which chooses its driver at that
  // moment.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::testing::TempFolder folder;
  platform::SetAppFolder(folder.path());
  vx2d::EngineConfig config;
  config.width = 200;
  config.height = 100;
  vx2d::Engine* engine = vx2d::CreateEngine(config);
  ASSERT_NE(engine, nullptr);
  std::vector<vx2d::WindowMessage> messages;
  engine->SetWindowMessageHook(
      [&messages](WindowHandle, const vx2d::WindowMessage& message) { messages.push_back(message); });
  engine->SetState(kStateShowOnInit, 1);
  // There is no window to move yet, so the position is only remembered, and Init makes the window
  // there.
  engine->MoveWindow(0, 0);  // before Init: where the window is made
  EXPECT_EQ(engine->GetWindowRect().GetWidth(), 0) << "no window yet";
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  ASSERT_TRUE(engine->Init(9));
  const CVXRect made = engine->GetWindowRect();
  EXPECT_EQ(made.left, 0);
  EXPECT_EQ(made.top, 0);
  EXPECT_EQ(made.GetWidth(), 200);
  // Window messages reach the hook only while the events are pumped, so nothing is counted before
  // this call.
  engine->PumpEvents();
  int shown = 0;
  for (const vx2d::WindowMessage& message : messages) {
    // Only messages that show the window are counted, not those that hide it; a window shown by
    // Init and then again would give 2.
    shown += message.message == vx2d::kWmShowWindow && message.wParam == 1;
    EXPECT_NE(message.message, vx2d::kWmMove) << "the window never moves after it is made";
  }
  EXPECT_EQ(shown, 1);
  engine->MoveWindow(30, 40);  // after Init: the window moves
  EXPECT_EQ(engine->GetWindowRect().left, 30);
  engine->Release();
}

TEST_F(EngineTest, WaitForInputEndsAtTheDeadlineOrWhenWoken) {
  // Events left over from the start would end the first wait early, so the queue is emptied first.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  engine->PumpEvents();
  EXPECT_FALSE(engine->WaitForInput(std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
  std::thread waker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    vx2d::WakeUp();
  });
  // The wake-up comes after 30 milliseconds and the deadline only after 30 seconds, so true means
  // that the wait was woken. If the wake-up got lost, the test would fail late instead of hanging.
  EXPECT_TRUE(engine->WaitForInput(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  // A std::thread that is still joinable when destroyed ends the program, so it is joined before
  // the test returns.
  waker.join();
  engine->PumpEvents();  // the wake-up itself makes no message
  EXPECT_TRUE(receiver.events.empty());
}

}  // namespace
