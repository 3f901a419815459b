// The skinned message box on the GTK back end under a real X server (Xvfb under ./run test); skipped without
// a display. The screenshot is kept in the build folder as hall/login/msg_box_gtk_screenshot.png.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "hall/controls/test_bitmap.h"
#include "hall/login/msg_box.h"
#include "hall/res/test_pack.h"
#include "ui/canvas.h"
#include "ui/gtk/gtk_window.h"

namespace {

constexpr ui::Colour kPaper{250, 244, 228};
constexpr ui::Colour kTitleBar{176, 96, 32};
constexpr ui::Colour kOwnerBackground{24, 48, 96};
constexpr ui::Colour kButtonCells[4] = {{236, 200, 120}, {250, 222, 150}, {200, 160, 90}, {180, 180, 180}};
// The same 265 by 157 and 64 by 22 stand in the Rect and TexWidth entries of kBoxSkin, and the
// pixel checks in the test count on them, so change them together.
constexpr int kBoxWidth = 265;
constexpr int kBoxHeight = 157;
constexpr int kCellWidth = 64;
constexpr int kCellHeight = 22;
constexpr std::u16string_view kMessage = u"用户名或密码错误！请检查后重新输入。";

bool SaveBmp(const std::filesystem::path& path, const ui::Surface& surface) {
  return vxtest::WriteBmp(path, surface.width(), surface.height(),
                          [&](int x, int y) { return surface.Pixel(x, y); });
}

// A skin as an artist would draw it: paper with a title bar, a frame and cut (magenta) corners.
bool WriteBackground(const std::filesystem::path& path) {
  ui::Surface skin(kBoxWidth, kBoxHeight);
  {
    ui::Canvas canvas(skin);
    canvas.FillRect({0, 0, kBoxWidth, kBoxHeight}, kPaper);
    canvas.FillRect({0, 0, kBoxWidth, 24}, kTitleBar);
    canvas.FrameRect({0, 0, kBoxWidth, kBoxHeight}, kTitleBar);
    ui::TextStyle title;
    title.pixelHeight = 14;
    title.colour = ui::kWhite;
    title.verticalCentre = true;
    canvas.DrawText(u"系统提示", {10, 0, 200, 24}, title);
    for (int i = 0; i < 4; ++i) {
      // Row 0 loses 4 pixels at each side and row 3 loses 1, and the bottom rows mirror them;
      // pixel (0, 0) is therefore magenta, which the test probes.
      const int cut = 4 - i;
      canvas.FillRect({0, i, cut, i + 1}, ui::kMagenta);
      canvas.FillRect({kBoxWidth - cut, i, kBoxWidth, i + 1}, ui::kMagenta);
      canvas.FillRect({0, kBoxHeight - 1 - i, cut, kBoxHeight - i}, ui::kMagenta);
      canvas.FillRect({kBoxWidth - cut, kBoxHeight - 1 - i, kBoxWidth, kBoxHeight - i}, ui::kMagenta);
    }
  }
  return SaveBmp(path, skin);
}

// Four cells (normal, hover, pushed, disabled) with the caption drawn in.
bool WriteButtonStrip(const std::filesystem::path& path, std::u16string_view caption) {
  ui::Surface strip(4 * kCellWidth, kCellHeight);
  {
    ui::Canvas canvas(strip);
    ui::TextStyle text;
    text.pixelHeight = 13;
    text.colour = ui::Colour{90, 40, 0};
    text.align = ui::TextAlign::Centre;
    text.verticalCentre = true;
    for (int cell = 0; cell < 4; ++cell) {
      const ui::Rect rect = ui::Rect::FromSize(cell * kCellWidth, 0, kCellWidth, kCellHeight);
      canvas.FillRect(rect, ui::kMagenta);
      // Cell 0 is filled from x 1 to 62, which leaves columns 0 and 63 in the key colour, so each
      // button has cut-out pixels of its own.
      canvas.FillRect({rect.left + 1, 0, rect.right - 1, kCellHeight}, kButtonCells[cell]);
      canvas.FrameRect({rect.left + 1, 0, rect.right - 1, kCellHeight}, kTitleBar);
      canvas.DrawText(caption, rect, text);
    }
  }
  return SaveBmp(path, strip);
}

// BOX_0K_BTN is spelt with a digit zero because CVXBoxDlg::OnInitDialog looks it up that way; with
// a letter O the OK button would get no skin. The TexFile paths match the files the test writes
// under Login.
constexpr const char* kBoxSkin = R"(
BOX_BK_IMG = { Rect = "0,0,265,157", TexFile = "Login\\msgbox_bg.bmp" }
BOX_0K_BTN = { Rect = "52,118,64,22", TexFile = "Login\\msgbox_ok.bmp", TexWidth = 64,
               Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
BOX_CANCEL_BTN = { Rect = "148,118,64,22", TexFile = "Login\\msgbox_cancel.bmp", TexWidth = 64,
                   Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 2, Btn_Disable = 3 }
)";

class Owner : public ui::Dialog {
 protected:
  void OnPaint(ui::Canvas& canvas) override { canvas.FillRect({0, 0, 500, 340}, kOwnerBackground); }
};

ui::Colour ScreenPixel(GdkPixbuf* shot, int x, int y) {
  // Rows are a rowstride apart, which may be more than width times channels, so the offset cannot
  // be worked out from the width. x and y must lie inside the picture.
  const guchar* p =
      gdk_pixbuf_read_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
  return {p[0], p[1], p[2]};
}

// The box as the login dialog runs it; once it has been on screen for a few frames it takes a picture of the
// whole screen and closes itself.
class PhotographedBox : public CVXBoxDlg {
 public:
  using CVXBoxDlg::CVXBoxDlg;
  // Null until OnTimer takes the picture; the reference then belongs to the test, which releases
  // it.
  GdkPixbuf* shot = nullptr;
  ui::Point origin;

 protected:
  bool OnInitDialog() override {
    const bool show = CVXBoxDlg::OnInitDialog();
    SetTimer(1, 30);
    return show;
  }
  void OnTimer(int) override {
    GtkWindow* window = ui::GtkWindowOf(handle());
    // The count goes up only while the window is mapped, since the earlier conditions return
    // first: nine mapped ticks pass and the tenth takes the picture.
    if (window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window)) || ++framesShown_ < 10) return;
    KillTimer(1);
    // Kept for the checks after DoModal, when the window can no longer be asked; it turns the
    // box's own coordinates into those of the picture.
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &origin.x, &origin.y);
    GdkWindow* root = gdk_get_default_root_window();
    shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    EndDialog(kBoxOk);
  }

 private:
  int framesShown_ = 0;
};

TEST(MsgBoxGtk, TheSkinnedBoxShowsItsChineseMessageOverItsOwner) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  ASSERT_TRUE(ui::Start(ui::Backend::Gtk));
  vxtest::TempAppFolder folder;
  // The images and the pack have to exist before DoModal, as the box reads its skin once, in
  // OnInitDialog.
  ASSERT_TRUE(WriteBackground(folder.path() / "Login" / "msgbox_bg.bmp"));
  ASSERT_TRUE(WriteButtonStrip(folder.path() / "Login" / "msgbox_ok.bmp", u"确定"));
  ASSERT_TRUE(WriteButtonStrip(folder.path() / "Login" / "msgbox_cancel.bmp", u"取消"));
  ASSERT_TRUE(vxtest::WritePack(folder.path() / "login.vxp", {{"msgRes.luac", kBoxSkin}}));

  Owner owner;
  ASSERT_TRUE(owner.Create({u"游戏大厅", {500, 340}, {}}));
  // Away from the centre of the screen, where other tests on the same display put their windows.
  owner.Move({24, 24});
  owner.Show();
  PhotographedBox box(u"登陆失败！", kMessage);
  // Nothing clicks the button: kBoxOk comes from the EndDialog in OnTimer, which runs after the
  // picture has been taken.
  EXPECT_EQ(box.DoModal(owner.handle()), kBoxOk);
  ASSERT_NE(box.shot, nullptr);
  const std::string path = std::string(VX_BINARY_DIR) + "/hall/login/msg_box_gtk_screenshot.png";
  EXPECT_TRUE(gdk_pixbuf_save(box.shot, path.c_str(), "png", nullptr, nullptr)) << path;

  const int x = box.origin.x;
  const int y = box.origin.y;
  EXPECT_EQ(ScreenPixel(box.shot, x + 130, y + 100), kPaper);
  EXPECT_EQ(ScreenPixel(box.shot, x + 240, y + 4), kTitleBar);
  EXPECT_NE(ScreenPixel(box.shot, x, y), ui::kMagenta) << "the key colour is left out";
  EXPECT_EQ(ScreenPixel(box.shot, x + 52 + 5, y + 118 + 5), kButtonCells[0]);
  int inked = 0;
  // Index 0 is the message control only because the template lists it first; OnInitDialog does not
  // move it, so the template's rectangle still holds.
  const ui::Rect text = CVXBoxDlg::Template().controls[0].rect;
  for (int py = text.top; py < text.bottom; ++py) {
    for (int px = text.left; px < text.right; ++px) {
      const ui::Colour c = ScreenPixel(box.shot, x + px, y + py);
      // The text colour 200, 62, 0 passes and the paper fails on green; an even mix of the two,
      // about 225, 153, 114, is not counted either. The title bar's colour would pass, so the
      // count keeps to the message's rectangle.
      inked += c.red > 150 && c.green < 150 && c.blue < 100;
    }
  }
  EXPECT_GT(inked, 150) << "the message in the box's text colour";
  g_object_unref(box.shot);
}

}  // namespace
