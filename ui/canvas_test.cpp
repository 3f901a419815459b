/*
 * Checks the kit's painting, text conversion, file filters, file dialogs and tray by running them
 * and looking at what comes out. Drawing tests fill a memory surface with a known colour, paint on
 * it through a canvas and read single pixels back, so the fill colour shows where nothing was
 * drawn. Pictures come either from BMP files written byte by byte into the temporary folder or
 * from a small painted surface. Tests that need a dialog, a file dialog or a tray start the
 * headless back end first, then use the test driver to read pixels, give answers and choose menu
 * items.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/test_bmp.h"
#include "platform/test_folder.h"
#include "platform/text.h"
#include "ui/canvas.h"
#include "ui/dialog.h"
#include "ui/file_dialog.h"
#include "ui/test_driver.h"

namespace {

constexpr ui::Colour kRed{255, 0, 0};
constexpr ui::Colour kGreen{0, 200, 0};
constexpr ui::Colour kPaper{250, 250, 250};

// Appends the low `bytes` bytes of `value`, least significant first: 54 with 4 bytes becomes 36 00
// 00 00 in hex. Since it only appends, the order of the calls is the layout of the file.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A bottom-up 24-bit BMP file of the given rows (top row first).
std::filesystem::path WriteBmp(const std::string& name, const std::vector<std::vector<ui::Colour>>& rows) {
  // The width is taken from the first row, so there must be at least one row and they must be
  // equally long; otherwise the padding and the sizes in the header would not fit the pixels.
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows[0].size());
  // BMP rows are padded to a multiple of four bytes. Three pixels take 9 bytes and give (9 + 3) &
  // ~3 = 12; four pixels take 12 and stay at 12.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<std::uint8_t> file{'B', 'M'};
  // The pixels start after a 14-byte file header and a 40-byte info header, hence 54 both in the
  // file size here and in the pixel offset below.
  PutLe(file, 54 + stride * height, 4);
  PutLe(file, 0, 4);
  PutLe(file, 54, 4);
  PutLe(file, 40, 4);
  PutLe(file, width, 4);
  // A positive height declares the rows bottom-up, which the loop below must match by writing the
  // last row first.
  PutLe(file, height, 4);
  PutLe(file, 1, 2);
  PutLe(file, 24, 2);
  PutLe(file, 0, 4);
  PutLe(file, stride * height, 4);
  PutLe(file, 2835, 4);
  PutLe(file, 2835, 4);
  PutLe(file, 0, 4);
  PutLe(file, 0, 4);
  for (int y = height - 1; y >= 0; --y) {
    // A 24-bit BMP stores each pixel as blue, green, red.
    for (const ui::Colour& c : rows[y]) file.insert(file.end(), {c.blue, c.green, c.red});
    file.resize(file.size() + (stride - width * 3), 0);
  }
  // The process id keeps test processes that run at the same time from overwriting each other's
  // files.
  const auto path =
      std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".bmp");
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // caller can load the file at once.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  return path;
}

// A 4x2 picture: its top-left and bottom-right pixels are magenta.
std::shared_ptr<ui::Image> SkinPicture() {
  ui::Surface pixels(4, 2);
  pixels.Fill(kRed);
  ui::Canvas canvas(pixels);
  canvas.FillRect({0, 0, 1, 1}, ui::kMagenta);
  // Right and bottom edges are exclusive, so this covers the single pixel (3, 1).
  canvas.FillRect({3, 1, 4, 2}, ui::kMagenta);
  return ui::Image::FromSurface(pixels);
}

TEST(Image, LoadsABmpFileWithItsColoursAndOrientation) {
  // Three pixels a row force three padding bytes, and the last pixel has three different channels,
  // so a loader that ignores padding or swaps red and blue fails here.
  const auto path = WriteBmp("ui_load", {{kRed, ui::kMagenta, kGreen}, {ui::kWhite, ui::kBlack, {1, 2, 3}}});
  auto image = ui::Image::LoadBmp(path);
  // Removed before the assertion, because a failing ASSERT leaves the test at once and would leave
  // the file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 3);
  EXPECT_EQ(image->height(), 2);
  EXPECT_EQ(image->Pixel(0, 0), kRed);
  EXPECT_EQ(image->Pixel(1, 0), ui::kMagenta);
  EXPECT_EQ(image->Pixel(2, 0), kGreen);
  EXPECT_EQ(image->Pixel(2, 1), (ui::Colour{1, 2, 3}));
  EXPECT_EQ(image->Pixel(9, 9), ui::kBlack) << "outside reads black";
}

// Runs the same three pixels through each depth, first reading them directly and then drawing them
// with a key, since wrong alpha could spoil either step.
TEST(Image, EveryBmpDepthIsOpaqueAndKeepsItsKeyColour) {
  // Magenta, blue and green; in the 32-bit file the unused fourth bytes vary and must not count as alpha.
  const std::vector<std::vector<std::uint32_t>> pixels = {{0x00FF00FF, 0x000000FF, 0x8000FF00}};
  const platform::testing::TempFolder folder;
  for (const int depth : {8, 24, 32}) {
    const auto path =
        folder.Write("depth" + std::to_string(depth) + ".bmp", platform::testing::BmpFile(pixels, depth));
    const auto image = ui::Image::LoadBmp(path);
    ASSERT_TRUE(image) << depth;
    EXPECT_EQ(image->Pixel(0, 0), ui::kMagenta) << depth << "-bit";
    EXPECT_EQ(image->Pixel(1, 0), (ui::Colour{0, 0, 255})) << depth << "-bit";
    EXPECT_EQ(image->Pixel(2, 0), (ui::Colour{0, 255, 0})) << depth << "-bit";
    ui::Surface target(3, 1);
    // Red occurs nowhere in the picture, so red at (0, 0) afterwards can only be the untouched
    // target.
    target.Fill(kRed);
    ui::Canvas(target).DrawImage(*image, {0, 0, 3, 1}, std::nullopt, ui::kMagenta);
    EXPECT_EQ(target.Pixel(0, 0), kRed) << depth << "-bit: the key colour is left out";
    EXPECT_EQ(target.Pixel(1, 0), (ui::Colour{0, 0, 255})) << depth << "-bit";
  }
}

TEST(Image, MissingOrBrokenFilesGiveNoImage) {
  EXPECT_FALSE(ui::Image::LoadBmp("/nonexistent/picture.bmp"));
  const auto path =
      std::filesystem::temp_directory_path() / ("ui_broken_" + std::to_string(::getpid()) + ".bmp");
  // The text has the BMP signature but is only 13 bytes long, shorter than the file header, so the
  // loader has to notice the early end rather than rely on the first two letters.
  std::ofstream(path, std::ios::binary) << "BM not really";
  EXPECT_FALSE(ui::Image::LoadBmp(path));
  std::filesystem::remove(path);
}

TEST(Surface, RowReadsMatchPixelReadsAndAreBlackBeyondTheSurface) {
  ui::Surface surface(3, 2);
  surface.SetPixel(0, 1, ui::kMagenta);
  surface.SetPixel(2, 1, ui::Colour{10, 20, 30});
  // The row is two entries longer than the surface is wide and starts as a colour that is not
  // black, so entries 3 and 4 pass only if ReadRow writes them.
  std::vector<ui::Colour> row(5, ui::Colour{1, 1, 1});
  surface.ReadRow(1, row);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(row[x], surface.Pixel(x, 1)) << x;
  EXPECT_EQ(row[0], ui::kMagenta);
  EXPECT_EQ(row[3], ui::kBlack);
  EXPECT_EQ(row[4], ui::kBlack);
  // Row 2 is the first one below a surface of height 2; the whole buffer must be overwritten with
  // black.
  surface.ReadRow(2, row);
  for (const ui::Colour& colour : row) EXPECT_EQ(colour, ui::kBlack);
}

// Compares every pixel of the target with a colour computed from the picture's layout. Stretching
// must therefore repeat whole pixels: a scaler that blends neighbours would mix magenta into the
// edges and fail.
TEST(Canvas, KeyColourPixelsLeaveTheDestinationUntouchedAlsoWhenStretched) {
  struct Case {
    const char* what;
    ui::Rect destination;
  };
  const Case cases[] = {{"own size", {2, 3, 6, 5}}, {"stretched three times", {0, 0, 12, 6}}};
  auto picture = SkinPicture();
  for (const Case& c : cases) {
    ui::Surface target(16, 8);
    target.Fill(kPaper);
    ui::Canvas(target).DrawImage(*picture, c.destination, std::nullopt, ui::kMagenta);
    // Size of one picture pixel on the target: 4 / 4 = 1 at own size, 12 / 4 = 3 when stretched.
    // The destinations must be whole multiples of 4x2 for this division to be exact.
    const int sx = c.destination.width() / 4;
    const int sy = c.destination.height() / 2;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        const ui::Point p{x, y};
        bool keyed = false;
        if (c.destination.Contains(p)) {
          // Maps a target pixel back to its picture pixel. Stretched, (10, 4) gives 10 / 3 = 3 and
          // 4 / 3 = 1, the magenta corner at the bottom right, so paper is expected there.
          const int px = (x - c.destination.left) / sx;
          const int py = (y - c.destination.top) / sy;
          keyed = (px == 0 && py == 0) || (px == 3 && py == 1);
        }
        const ui::Colour expected = c.destination.Contains(p) && !keyed ? kRed : kPaper;
        ASSERT_EQ(target.Pixel(x, y), expected) << c.what << " at " << x << "," << y;
      }
    }
  }
}

TEST(Canvas, WithoutAKeyEveryPixelIsCopiedAndASourcePartCanBeChosen) {
  auto picture = SkinPicture();
  ui::Surface target(4, 2);
  target.Fill(kPaper);
  ui::Canvas canvas(target);
  canvas.DrawImage(*picture, {0, 0, 4, 2});
  EXPECT_EQ(target.Pixel(0, 0), ui::kMagenta);
  target.Fill(kPaper);
  // The source part is the right half of the picture. Its pixel (1, 1) is the picture's (3, 1),
  // which is magenta, while its (0, 0) is the picture's (2, 0), which is red.
  canvas.DrawImage(*picture, {0, 0, 2, 2}, ui::Rect{2, 0, 4, 2}, ui::kMagenta);
  EXPECT_EQ(target.Pixel(0, 0), kRed);
  EXPECT_EQ(target.Pixel(1, 1), kPaper) << "the source's key pixel leaves the destination as it was";
  EXPECT_EQ(target.Pixel(2, 0), kPaper) << "nothing drawn outside the destination";
}

TEST(Canvas, ChineseTextPutsDarkPixelsInsideItsRectangleOnly) {
  ui::Surface target(200, 60);
  target.Fill(ui::kWhite);
  const ui::Rect box{20, 10, 140, 40};
  ui::TextStyle style;
  style.pixelHeight = 16;
  ui::Canvas(target).DrawText(u"用户名或密码错误！", box, style);
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < target.height(); ++y) {
    for (int x = 0; x < target.width(); ++x) {
      const ui::Colour c = target.Pixel(x, y);
      // Counts a pixel as dark when its channels average below 128, so faint smoothed edges of the
      // black glyphs are ignored.
      if (c.red + c.green + c.blue >= 3 * 128) continue;
      (box.Contains({x, y}) ? inside : outside)++;
    }
  }
  EXPECT_GT(inside, 100) << "the glyphs were drawn";
  EXPECT_EQ(outside, 0) << "text is clipped to its rectangle";
}

TEST(Canvas, TextColourAlignmentAndWrapping) {
  auto darkColumns = [](const ui::Surface& s) {
    // With no dark pixel these stay at the width and -1, values that fail the comparisons below,
    // so a blank surface cannot pass.
    int first = s.width();
    int last = -1;
    int lastRow = -1;
    for (int y = 0; y < s.height(); ++y) {
      for (int x = 0; x < s.width(); ++x) {
        const ui::Colour c = s.Pixel(x, y);
        // Green separates text from background: the text colour has 62 and white has 255.
        if (c.green < 128) {
          first = std::min(first, x);
          last = std::max(last, x);
          // Rows are visited from the top, so the last assignment leaves the lowest dark row.
          lastRow = y;
        }
      }
    }
    return std::tuple(first, last, lastRow);
  };
  ui::TextStyle style;
  style.pixelHeight = 14;
  // The red channel is the low byte of the number: C8 is 200, 3E is 62 and the high byte 00 is
  // blue.
  style.colour = ui::Colour::FromColorRef(0x003EC8);
  EXPECT_EQ(style.colour, (ui::Colour{200, 62, 0}));
  ui::Surface left(300, 80);
  left.Fill(ui::kWhite);
  ui::Canvas(left).DrawText(u"提示", {0, 0, 300, 80}, style);
  ui::Surface right(300, 80);
  right.Fill(ui::kWhite);
  style.align = ui::TextAlign::Right;
  ui::Canvas(right).DrawText(u"提示", {0, 0, 300, 80}, style);
  const auto [leftFirst, leftLast, leftRow] = darkColumns(left);
  const auto [rightFirst, rightLast, rightRow] = darkColumns(right);
  EXPECT_LT(leftFirst, 5);
  EXPECT_GT(rightLast, 290);
  // Two glyphs of 14 pixels take about 28 columns, so right-aligned text must also begin far to
  // the right; this rules out text spread over the full width.
  EXPECT_GT(rightFirst, 200);

  ui::Surface wrapped(60, 80);
  wrapped.Fill(ui::kWhite);
  style.align = ui::TextAlign::Centre;
  style.wrap = true;
  ui::Canvas(wrapped).DrawText(u"一个超过一行宽度的消息文本", {0, 0, 60, 80}, style);
  // Thirteen glyphs of 14 pixels need about 182 columns and have 60. Dark pixels below row 20
  // cannot belong to a single 14-pixel line at the top.
  EXPECT_GT(std::get<2>(darkColumns(wrapped)), 20) << "a long text wraps onto further lines";
}

TEST(Canvas, SurfacesCopyInOneStepAndRectanglesFill) {
  ui::Surface memory(10, 10);
  memory.Fill(kGreen);
  ui::Canvas(memory).FillRect({2, 2, 4, 4}, kRed);
  ui::Surface screen(20, 20);
  screen.Fill(kPaper);
  // The copy covers columns and rows 5 to 14. The red square at 2 to 3 in the source lands at 7 to
  // 8, which is why (8, 8) is red.
  ui::Canvas(screen).DrawSurface(memory, {5, 5});
  EXPECT_EQ(screen.Pixel(4, 4), kPaper);
  EXPECT_EQ(screen.Pixel(5, 5), kGreen);
  EXPECT_EQ(screen.Pixel(8, 8), kRed);
  EXPECT_EQ(screen.Pixel(14, 14), kGreen);
  EXPECT_EQ(screen.Pixel(15, 15), kPaper);
  screen.SetPixel(0, 19, kRed);
  // Column 20 is just outside; the write must be dropped and not moved into column 19, which is
  // read below.
  screen.SetPixel(20, 0, kRed);
  EXPECT_EQ(screen.Pixel(0, 19), kRed);
  EXPECT_EQ(screen.Pixel(19, 0), kPaper);
  EXPECT_FALSE(ui::Surface(0, 5).valid());
  EXPECT_FALSE(ui::Surface(-1, 5).valid());
}

// A dialog whose own painting fills the whole 100x50 client area with green, so that anything else
// in the pixels comes from its controls.
class Painted : public ui::Dialog {
 protected:
  void OnPaint(ui::Canvas& canvas) override { canvas.FillRect({0, 0, 100, 50}, kGreen); }
};

TEST(WindowPainting, StaticTextsAreDrawnOverTheDialogsOwnPainting) {
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  const ui::DialogTemplate layout{
      u"paint",
      {100, 50},
      {{1011, ui::ControlKind::StaticText, u"消息", {0, 0, 50, 50}, ui::kStyleTransparent},
       {1012, ui::ControlKind::StaticText, u"", {50, 0, 100, 50}, 0}}};
  Painted dialog;
  ASSERT_TRUE(dialog.Create(layout));
  // Colour and font are set after Create, because an operation on a control that does not exist
  // yet is silently dropped.
  dialog.Control(1011).SetTextColour(ui::kWhite);
  dialog.Control(1011).SetFont(u"宋体", 20);
  const ui::Surface pixels = ui::test::Pixels(dialog.handle());
  int white = 0;
  for (int y = 0; y < 50; ++y) {
    // Adds 1 for each match. The green background has red 0, so only light text pixels count.
    for (int x = 0; x < 50; ++x) white += pixels.Pixel(x, y).red > 200;
  }
  EXPECT_GT(white, 20) << "white text on the green background";
  EXPECT_EQ(pixels.Pixel(49, 49), kGreen) << "a transparent text keeps the background";
  EXPECT_EQ(pixels.Pixel(75, 25), (ui::Colour{240, 240, 240})) << "an opaque text fills its rectangle";
}

TEST(Text, Utf16AndUtf8RoundTrip) {
  // The last sample needs its explicit length 3; built from the literal alone it would end at the
  // embedded zero.
  const std::u16string samples[] = {u"", u"abc", u"宋体", u"\U0001F600 x", std::u16string(u"a\0b", 3)};
  for (const auto& text : samples) EXPECT_EQ(platform::Utf8ToWide(platform::WideToUtf8(text)), text);
  EXPECT_EQ(platform::WideToUtf8(u"确定"), "\xe7\xa1\xae\xe5\xae\x9a");
  EXPECT_EQ(platform::WideToUtf8(std::u16string(1, char16_t{0xD800})), "\xef\xbf\xbd") << "a lone surrogate";
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xff
  // escape.
  EXPECT_EQ(platform::Utf8ToWide("a\xff"
                                 "b"),
            u"a\uFFFDb");
}

TEST(FileFilter, ParsesWin32FilterTexts) {
  using F = ui::FileFilter;
  struct Case {
    std::u16string text;
    std::vector<F> filters;
  };
  // Parts alternate between a description and its patterns, separated by bars or by zeros, and
  // semicolons split the patterns. A last part without a partner serves as both, as *.txt and
  // *.wav show.
  const Case cases[] = {
      {u"", {}},
      {u"*.txt", {{u"*.txt", {u"*.txt"}}}},
      {u"文本|*.txt;*.log|All|*.*", {{u"文本", {u"*.txt", u"*.log"}}, {u"All", {u"*.*"}}}},
      {std::u16string(u"Pictures\0*.bmp\0\0", 16), {{u"Pictures", {u"*.bmp"}}}},
      {u"Music|*.mp3|*.wav", {{u"Music", {u"*.mp3"}}, {u"*.wav", {u"*.wav"}}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::ParseFileFilter(c.text), c.filters) << platform::WideToUtf8(c.text);
}

TEST(FileDialogs, AreRecordedAndAnswered) {
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  ui::FileDialogOptions options;
  options.initialName = u"save.dat";
  options.filters = ui::ParseFileFilter(u"Data|*.dat");
  // One answer serves one dialog: the save below takes it, so the open after it finds none.
  ui::test::AnswerNextFileDialog(u"/tmp/chosen.dat");
  EXPECT_EQ(ui::SaveFileDialog(options), u"/tmp/chosen.dat");
  EXPECT_EQ(ui::OpenFileDialog(options), std::nullopt) << "no answer: the user cancels";
  const auto records = ui::test::FileDialogs();
  // The checks count from the end of the list, so records left by earlier dialogs do not disturb
  // them.
  ASSERT_GE(records.size(), 2u);
  EXPECT_TRUE(records[records.size() - 2].save);
  EXPECT_EQ(records.back().options.initialName, u"save.dat");
}

TEST(TrayIcon, DeliversMenuCommandsAndActivation) {
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  std::vector<int> commands;
  int activations = 0;
  {
    // The callbacks hold references to the two locals above, which are declared outside the block
    // so that they outlive the tray.
    ui::Tray tray(nullptr, u"游戏平台",
                  {{32785, u"官网首页"}, {32788, u"在线充值"}, {0, u""}, {32778, u"还原游戏"}},
                  {[&](int command) { commands.push_back(command); }, [&] { ++activations; }});
    EXPECT_EQ(ui::test::TrayMenu().size(), 4u);
    EXPECT_EQ(ui::test::TrayTooltip(), u"游戏平台");
    ui::test::ChooseTrayItem(32788);
    // Id 0 belongs to the row with an empty text and 555 to no row; neither may reach the
    // callback.
    ui::test::ChooseTrayItem(0);
    ui::test::ChooseTrayItem(555);
    ui::test::ActivateTray();
  }
  EXPECT_EQ(commands, std::vector<int>{32788}) << "only listed commands arrive";
  EXPECT_EQ(activations, 1);
  EXPECT_TRUE(ui::test::TrayMenu().empty()) << "the icon is gone with its object";
}

}  // namespace
