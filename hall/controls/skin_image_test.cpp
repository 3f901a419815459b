/*
 * Draws a four-colour picture through CVXImage and reads the target back pixel by pixel, to show
 * where the key colour leaves it untouched. The picture is written as a BMP and loaded again, so
 * the file loader takes part too. The last test passes the same picture through a CMemDC, whose
 * buffer is then copied to a second surface.
 */
#include "hall/controls/skin_image.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "hall/controls/mem_dc.h"
#include "hall/controls/test_bitmap.h"
#include "ui/canvas.h"
#include "ui/image.h"

namespace {

constexpr ui::Colour kRed{255, 0, 0};
constexpr ui::Colour kBlue{0, 0, 255};
constexpr ui::Colour kYellow{255, 255, 0};
constexpr ui::Colour kGreen{0, 128, 0};

class SkinImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    folder_ = std::filesystem::temp_directory_path() /
              ("skin_image_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // The folder is made only when a picture is written; remove_all accepts one that was never
  // created.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A 2 x 2 picture: red, magenta / blue, yellow.
  std::shared_ptr<const ui::Image> Quadrants() {
    const auto path = folder_ / "quad.bmp";
    vxtest::WriteBmp(path, 2, 2, [](int x, int y) {
      static const ui::Colour colours[2][2] = {{kRed, ui::kMagenta}, {kBlue, kYellow}};
      // The table is indexed by row first, so magenta is the top right pixel.
      return colours[y][x];
    });
    return ui::Image::LoadBmp(path);
  }

  std::filesystem::path folder_;
};

TEST_F(SkinImageTest, DrawLeavesTheTargetsPixelsUnderMagentaUnchanged) {
  CVXImage image;
  // The place is 2 x 2, the picture's own size, so each source pixel lands on exactly one target
  // pixel.
  ASSERT_TRUE(image.Setup(Quadrants(), {3, 4, 5, 6}));
  ui::Surface target(8, 8);
  target.Fill(kGreen);
  {
    ui::Canvas canvas(target);
    image.Draw(canvas, ui::kMagenta);
  }
  EXPECT_EQ(target.Pixel(3, 4), kRed);
  EXPECT_EQ(target.Pixel(4, 4), kGreen) << "the magenta pixel is left out";
  EXPECT_EQ(target.Pixel(3, 5), kBlue);
  EXPECT_EQ(target.Pixel(4, 5), kYellow);
  EXPECT_EQ(target.Pixel(2, 4), kGreen) << "nothing outside the place";
  EXPECT_EQ(target.Pixel(5, 5), kGreen);
}

TEST_F(SkinImageTest, APlaceLargerThanThePictureStretchesItAndStillLeavesOutMagenta) {
  CVXImage image;
  ASSERT_TRUE(image.Setup(Quadrants(), {0, 0, 10, 6}));
  ui::Surface target(12, 8);
  target.Fill(kGreen);
  {
    ui::Canvas canvas(target);
    image.Draw(canvas, ui::kMagenta);
  }
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 12; ++x) {
      ui::Colour expected = kGreen;
      if (x < 10 && y < 6) {
        // Ten columns for two source pixels put the change of colour at x 5, and six rows put it
        // at y 3. The top right block stays green because its source is magenta.
        const bool right = x >= 5;
        const bool lower = y >= 3;
        expected = lower ? (right ? kYellow : kBlue) : (right ? kGreen : kRed);
      }
      ASSERT_EQ(target.Pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(SkinImageTest, WithoutAPictureSetupFailsKeepsThePlaceAndDrawsNothing) {
  CVXImage image;
  // The load gives no picture, yet the place must survive, as the next line checks.
  EXPECT_FALSE(image.Setup(ui::Image::LoadBmp(folder_ / "missing.bmp"), {0, 0, 300, 200}));
  EXPECT_EQ(image.GetPlace(), (ui::Rect{0, 0, 300, 200}));
  ui::Surface target(4, 4);
  target.Fill(kGreen);
  ui::Canvas canvas(target);
  image.Draw(canvas, ui::kMagenta);
  EXPECT_EQ(target.Pixel(1, 1), kGreen);
}

TEST_F(SkinImageTest, MemoryBufferKeepsItsPaintingAndCopiesWhole) {
  CMemDC memory;
  // A width of 0 makes no valid surface, so the object must still report that it has no buffer.
  EXPECT_FALSE(memory.CreateBuffer(0, 10));
  EXPECT_FALSE(memory.HasBuffer());
  ASSERT_TRUE(memory.CreateBuffer(6, 4));
  EXPECT_EQ(memory.GetBufferSize(), (ui::Size{6, 4}));
  CVXImage image;
  ASSERT_TRUE(image.Setup(Quadrants(), {0, 0, 2, 2}));
  // The picture covers only 2 x 2 of the 6 x 4 buffer; the green shows what the copy carries over
  // from the rest.
  memory.Buffer()->Fill(kGreen);
  {
    ui::Canvas canvas(*memory.Buffer());
    image.Draw(canvas, ui::kMagenta);
  }
  ui::Surface window(8, 8);
  window.Fill(ui::kWhite);
  {
    ui::Canvas canvas(window);
    memory.CopyTo(canvas);
  }
  EXPECT_EQ(window.Pixel(0, 0), kRed);
  // The copy has no key colour of its own: the magenta was already left out when the picture was
  // drawn into the buffer.
  EXPECT_EQ(window.Pixel(1, 0), kGreen) << "what the buffer held under the key colour";
  EXPECT_EQ(window.Pixel(5, 3), kGreen);
  // Column 6 is the first beyond the buffer's width, so the window keeps its white there.
  EXPECT_EQ(window.Pixel(6, 0), ui::kWhite);
}

}  // namespace
