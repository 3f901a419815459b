// VXEngine's text on the dummy driver: fonts by family, alignment, wrapping of mixed Chinese and Latin text
// and measurement, read back as pixels.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <string>

#include "libs/2dengine/fonts.h"
#include "libs/2dengine/test_engine.h"
#include "platform/text.h"

namespace {

using namespace engine_testing;

// The columns and rows where a frame has ink.
struct Ink {
  // Starting values lie outside a frame, so the first ink pixel replaces them all; a frame without
  // ink keeps right and bottom at -1.
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1, count = 0;
};

Ink InkOf(const vx2d::CapturedImage& image) {
  Ink ink;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // The packed colour is compared as one number, which suits the white text drawn here: grey
      // edges up to 0x40 do not count as ink.
      if (Rgb(image.At(x, y)) <= 0x404040) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      ++ink.count;
    }
  }
  return ink;
}

class TextTest : public EngineTest {
 protected:
  // The engine is set up before the font check, and TearDown still releases it when the test is
  // skipped.
  void SetUp() override {
    EngineTest::SetUp();
    if (vx2d::FindFontFile().empty()) GTEST_SKIP() << "no font installed";
  }
  // A global holding UTF-8 text in the scripts' code page.
  void Global(const char* name, std::string_view utf8) {
    // The binding turns script strings back into UTF-8 with AnsiToUtf8, so text has to be handed
    // over in the code page.
    const std::string ansi = platform::Utf8ToAnsi(utf8);
    lua_pushlstring(L, ansi.data(), ansi.size());
    lua_setglobal(L, name);
  }
  // Redefines the global that the engine's begin-render callback looks up by name, then draws one
  // frame. Globals the body assigns, such as `drawn`, can be read with Number afterwards.
  Ink Draw(const std::string& body) {
    Run(("function begin_render() " + body + " end").c_str());
    return InkOf(*Frame());
  }
};

TEST_F(TextTest, WindowsFamilyNamesFindAFontThatShowsChinese) {
  for (const char* family : {"宋体", "SimSun", "微软雅黑", "黑体", ""}) {
    const vx2d::FontFace face = vx2d::ResolveFamily(family, false);
    ASSERT_FALSE(face.file.empty()) << family;
    // A font file may be a collection, so the face's index is needed to open the one that was
    // resolved.
    TTF_Font* font = TTF_OpenFontIndex(face.file.c_str(), 16, face.index);
    ASSERT_NE(font, nullptr) << family;
    EXPECT_TRUE(vx2d::FontSet::Covers(font, "大厅中文")) << family << " gave " << face.file;
    TTF_CloseFont(font);
  }
  // A family that is installed must be found itself, not replaced by a font that shows Chinese.
  EXPECT_NE(vx2d::ResolveFamily("DejaVu Sans", false).file.find("DejaVuSans"), std::string::npos);
}

TEST_F(TextTest, FontsDrawBoldAndFallBackForChineseTheyLack) {
  Global("chinese", "中文");
  Global("family", "宋体");
  Run("plain = VXEngine.LoadFont(family, 20, false) bold = VXEngine.LoadFont(family, 20, true) "
      "latin = VXEngine.LoadFont('DejaVu Sans', 20, false)");
  // LoadFont gives nil on failure, which Number reads as 0.
  ASSERT_GT(Number("plain"), 0);
  const Ink plain = Draw("VXEngine.DrawTextFont(plain, chinese, 2, 2, 0xFFFFFFFF)");
  const Ink bold = Draw("VXEngine.DrawTextFont(bold, chinese, 2, 2, 0xFFFFFFFF)");
  const Ink latin = Draw("VXEngine.DrawTextFont(latin, chinese, 2, 2, 0xFFFFFFFF)");
  EXPECT_GT(plain.count, 40);
  EXPECT_GT(bold.count, plain.count);
  EXPECT_EQ(latin.count, plain.count);  // the default font's ideographs, not empty boxes
  Run("gone = VXEngine.FreeFont(plain) again = VXEngine.DrawTextFont(plain, chinese, 2, 2, 0xFFFFFFFF) "
      "tiny = VXEngine.LoadFont(family, 2, false) huge = VXEngine.LoadFont(family, 1e9, false)");
  // Lua booleans read as 0 through Number, so the four results are folded into a single 1 or 0.
  EXPECT_EQ(Number("(gone == true and again == false and tiny == nil and huge == nil) and 1 or 0"), 1);
}

TEST_F(TextTest, LinesAlignLeftCentreAndRightInTheirBox) {
  Run("f = VXEngine.LoadFont('', 16, false)");
  struct Case {
    const char* align;
    int left, right;  // where the ink must lie
  };
  // The box runs from x = 4 to 60 with its middle at 32. Each range is a part of it that only the
  // matching alignment should reach, given ink less than 26 wide.
  const Case cases[] = {{"ALIGN_LEFT", 4, 30}, {"ALIGN_CENTER", 18, 46}, {"ALIGN_RIGHT", 34, 60}};
  for (const Case& each : cases) {
    const Ink ink = Draw(std::string("VXEngine.DrawTextBox(f, 'abc', 4, 4, 56, VXEngine.") + each.align +
                         ", 0xFFFFFFFF)");
    EXPECT_GE(ink.left, each.left) << each.align;
    EXPECT_LE(ink.right, each.right) << each.align;
    EXPECT_LT(ink.right - ink.left, 26) << each.align;
  }
  const Ink centred = Draw("VXEngine.DrawTextBox(f, 'abc', 4, 4, 56, VXEngine.ALIGN_CENTER, 0xFFFFFFFF)");
  // The middle of the ink may miss 32 by up to 3 pixels, since glyphs do not fill their advances
  // evenly.
  EXPECT_NEAR((centred.left + centred.right) / 2.0, 32, 3);
}

TEST_F(TextTest, WrappedChineseAndLatinTakeTheLinesTheyMeasure) {
  Run("f = VXEngine.LoadFont('宋体', 12, false) lh = VXEngine.GetFontHeight(f)");
  const double lineHeight = Number("lh");
  // GetFontHeight answers 0 for a font it cannot find; stopping here keeps the height checks below
  // from comparing against 0.
  ASSERT_GT(lineHeight, 10);
  struct Case {
    const char* text;
    int width;
    int lines;
  };
  // With ideographs and full-width marks 12 wide, five fit in 60. The 16 characters of the second
  // case then take lines of 5, 5, 4 and 2, as the closing mark may not start a line and takes the
  // character before it along.
  const Case cases[] = {
      {"大厅", 60, 1},
      {"欢迎来到游戏大厅，祝您玩得开心！", 60, 4},
      {"room 12 房间已满，请稍候", 60, 3},
      {"第一行\n第二行", 60, 2},
      {"abcdefghijklmnopqrstuvwxyz", 30, 6},  // a word wider than the box is cut
  };
  for (const Case& each : cases) {
    Global("text", each.text);
    Run(("w, h, n = VXEngine.MeasureTextBox(f, text, " + std::to_string(each.width) + ")").c_str());
    EXPECT_EQ(Number("n"), each.lines) << each.text;
    EXPECT_EQ(Number("h"), each.lines * lineHeight) << each.text;
    EXPECT_LE(Number("w"), each.width) << each.text;
    // Drawn from y = 0, so line k's band starts at (k - 1) * lineHeight.
    const Ink ink = Draw("drawn = VXEngine.DrawTextBox(f, text, 2, 0, " + std::to_string(each.width) +
                         ", VXEngine.ALIGN_LEFT, 0xFFFFFFFF)");
    EXPECT_EQ(Number("drawn"), Number("h")) << each.text;
    EXPECT_LE(ink.right, 2 + each.width) << each.text;
    // Lines below the window leave no pixels to look at: six lines of more than 10 pixels each
    // pass its 48 rows.
    if (each.lines * lineHeight > kHeight) continue;
    // the last line's ink lies in the last line's band
    EXPECT_GT(ink.bottom, (each.lines - 1) * lineHeight) << each.text;
    EXPECT_LT(ink.bottom, each.lines * lineHeight + 2) << each.text;
  }
}

TEST_F(TextTest, LinesOutsideTheClipAreNotDrawn) {
  Global("text", "一\n二\n三\n四\n五\n六\n七\n八");
  Run("f = VXEngine.LoadFont('', 12, false)");
  // The clip covers rows 14 to 27, while the eight lines start at row 0 and run on below it. The
  // alignment 0 is ALIGN_LEFT.
  const Ink ink = Draw(
      "VXEngine.PushClip(0, 14, 64, 14) VXEngine.DrawTextBox(f, text, 2, 0, 60, 0, 0xFFFFFFFF) "
      "VXEngine.PopClip()");
  EXPECT_GE(ink.top, 14);
  EXPECT_LT(ink.bottom, 28);
}

// Pages fill and start afresh in the middle of a frame: text drawn before, and the start of a line that was
// being placed, still show their own glyphs, in that frame and the next.
TEST_F(TextTest, TextStaysRightWhenTheGlyphPagesFillDuringAFrame) {
  // 128-pixel ideographs: about 60 a page, so 1200 of them pass all the pages there are.
  std::u16string flood;
  // Each code point is a different ideograph, so each needs a glyph of its own.
  for (char16_t c = 0x4E00; c < 0x4E00 + 1200; ++c) flood += c;
  Global("flood", platform::WideToUtf8(flood));
  Global("label", "大A");
  // At 128 pixels and shifted up and left, the first glyph spreads over the 64 x 48 window, so a
  // wrong glyph would change many pixels.
  const char* label = "VXEngine.DrawText(label, -8, -30, 128, 0xFFFFFFFF) ";
  auto frameOf = [this](const std::string& body) {
    Run(("function begin_render() " + body + " end").c_str());
    return Frame();
  };
  // Taken before the flood is drawn, as the image the later frames must equal. The ink check keeps
  // two blank frames from passing as a match.
  const auto reference = frameOf(label);
  ASSERT_GT(InkOf(*reference).count, 200);
  struct Case {
    const char* name;
    std::string body;
  };
  // Neither flood shows: the first is drawn at y = 100, below the window, and the second follows
  // the label off its right edge. The loop steps by 2 because an ideograph takes two bytes in the
  // scripts' code page.
  const Case cases[] = {
      {"drawn before the pages fill",
       std::string(label) +
           "for i = 1, #flood, 2 do VXEngine.DrawText(flood:sub(i, i + 1), 0, 100, 128, 0xFFFFFFFF) end"},
      {"the line that fills them", "VXEngine.DrawText(label .. flood, -8, -30, 128, 0xFFFFFFFF)"},
  };
  for (const Case& each : cases) {
    // The label alone is drawn in the next frame, to show that glyphs kept from the flooded frame
    // are still the right ones.
    for (const std::string& body : {each.body, std::string(label)}) {
      const auto image = frameOf(body);
      int differing = 0;
      for (std::size_t i = 0; i < image->pixels.size(); ++i)
        differing += image->pixels[i] != reference->pixels[i];
      EXPECT_EQ(differing, 0) << each.name << (body == label ? ", the frame after" : "");
    }
  }
}

}  // namespace
