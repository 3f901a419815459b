/*
 * Runs the message box on the headless back end and checks its size, texts, exits, dragging and
 * stacking. The fixture writes a skin pack with its images into a temporary folder and creates an
 * owner window; RunBox then opens a box over it and queues a callback that acts from inside the
 * modal loop. DoModal returns only after the box has ended, so the callback has to close it. The
 * last test does without the fixture in order to have no skin.
 */
#include "hall/login/msg_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "hall/controls/test_bitmap.h"
#include "hall/res/test_pack.h"
#include "ui/test_driver.h"

namespace {

constexpr std::uint32_t kPopupMessage = 1127;
constexpr ui::Colour kSkinColour{250, 250, 250};
constexpr ui::Colour kOkColour{0, 90, 0};
constexpr ui::Colour kCancelColour{0, 0, 90};

// The buttons' places say 1 by 1, yet the first test expects 20 by 10: the TexWidth and the height
// of the strips, not the Rect, set a button's size.
constexpr const char* kBoxSkin = R"(
BOX_BK_IMG = { Rect = "0,0,260,150", TexFile = "Image\\box.bmp" }
BOX_0K_BTN = { Rect = "50,120,1,1", TexFile = "Image\\ok.bmp", TexWidth = 20,
               Btn_Normal = 0, Btn_Hover = 1, Btn_Pushed = 1, Btn_Disable = 0 }
BOX_CANCEL_BTN = { Rect = "150,120,1,1", TexFile = "Image\\cancel.bmp", TexWidth = 20, Btn_Hover = -1 }
)";

// A window that shows a box for every popup message, as the login and registration dialogs do.
class Owner : public ui::Dialog {
 public:
  int opened = 0;
  std::vector<int> results;

 protected:
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) override {
    if (message != kPopupMessage) return 0;
    // The count goes up before the box runs and the result is stored after it has ended, so with
    // two boxes open this reads 2 while results is still empty. A message delivered by the box's
    // own modal loop re-enters this method.
    ++opened;
    results.push_back(ShowPopupMessage(handle(), wParam, lParam));
    return 0;
  }
};

const ui::DialogTemplate kOwnerLayout{u"owner", {400, 300}, {}};

class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::Start(ui::Backend::Headless));
    ui::test::ForgetQuit();
    ui::test::SetWorkArea({0, 0, 1000, 800});
    // A light background whose corner pixel is magenta, and two-cell button strips.
    ASSERT_TRUE(vxtest::WriteBmp(folder_.path() / "Image" / "box.bmp", 260, 150,
                                 [](int x, int y) { return x == 0 && y == 0 ? ui::kMagenta : kSkinColour; }));
    // x 0 to 19 is cell 0 and 20 to 39 is cell 1, whose black would show up in the pixel checks if
    // the wrong cell were drawn.
    ASSERT_TRUE(vxtest::WriteBmp(folder_.path() / "Image" / "ok.bmp", 40, 10,
                                 [](int x, int) { return x < 20 ? kOkColour : ui::kBlack; }));
    ASSERT_TRUE(vxtest::WriteBmp(folder_.path() / "Image" / "cancel.bmp", 40, 10,
                                 [](int x, int) { return x < 20 ? kCancelColour : ui::kBlack; }));
    ASSERT_TRUE(vxtest::WritePack(folder_.path() / "login.vxp", {{"msgRes.luac", kBoxSkin}}));
    ASSERT_TRUE(owner_.Create(kOwnerLayout));
    owner_.CentreOnWorkArea();
  }

  // Runs a box over the owner; `inside` acts on it while it is open and must end it.
  int RunBox(std::u16string_view text, const std::function<void(CVXBoxDlg&)>& inside) {
    CVXBoxDlg box(u"提示", text);
    // Queued first because DoModal blocks until the box ends; the references it holds stay valid
    // for that long.
    ui::test::WhenIdle([&] { inside(box); });
    return box.DoModal(owner_.handle());
  }

  // The live windows made after the owner (handles count up), oldest first.
  std::vector<ui::Handle> OpenBoxes() const {
    std::vector<ui::Handle> open;
    // Looks at the 15 handles above the owner's, so a box made after more windows than that would
    // be missed.
    for (ui::Handle h = owner_.handle() + 1; h < owner_.handle() + 16; ++h) {
      if (ui::IsWindow(h)) open.push_back(h);
    }
    return open;
  }

  // Declared before the owner, so the folder outlives the window.
  vxtest::TempAppFolder folder_;
  Owner owner_;
};

TEST_F(MsgBoxTest, TheBoxTakesItsSkinsSizeSitsOverItsOwnerAndShowsTheText) {
  const int result = RunBox(u"用户名或密码错误！", [&](CVXBoxDlg& box) {
    const ui::Rect rect = box.WindowRect();
    EXPECT_EQ(rect.width(), 260);
    EXPECT_EQ(rect.height(), 150);
    EXPECT_EQ(rect.centre(), owner_.WindowRect().centre());
    EXPECT_EQ(box.Control(kBoxMessageText).Text(), u"用户名或密码错误！");
    EXPECT_EQ(box.Control(kBoxTitleLabel).Text(), u"") << "the title shows nowhere in the box";
    const ui::Rect label = box.Control(kBoxTitleLabel).GetRect();
    EXPECT_EQ((ui::Point{label.left, label.top}), (ui::Point{3, 1}));
    EXPECT_EQ(label.width(), CVXBoxDlg::Template().controls[1].rect.width()) << "moved, not resized";
    EXPECT_EQ(box.Control(kBoxOk).GetRect(), (ui::Rect{50, 120, 70, 130}));
    EXPECT_EQ(box.Control(kBoxCancel).GetRect(), (ui::Rect{150, 120, 170, 130}));
    EXPECT_FALSE(box.Control(kBoxClose).IsVisible());
    EXPECT_FALSE(ui::test::IsInputEnabled(owner_.handle()));

    const ui::Surface pixels = ui::test::Pixels(box.handle());
    EXPECT_EQ(pixels.Pixel(130, 5), kSkinColour);
    // OnPaint fills the box with its face colour and then draws the skin without its magenta
    // pixels, so the face shows at the corner.
    EXPECT_NE(pixels.Pixel(0, 0), ui::kMagenta) << "the key colour is left out of the picture";
    EXPECT_EQ(pixels.Pixel(60, 125), kOkColour);
    EXPECT_EQ(pixels.Pixel(160, 125), kCancelColour);
    ui::test::Click(box.handle(), kBoxOk);
  });
  EXPECT_EQ(result, kBoxOk);
  EXPECT_TRUE(ui::test::IsInputEnabled(owner_.handle()));
}

TEST_F(MsgBoxTest, EachWayOutEndsTheBoxWithItsOwnResult) {
  struct Case {
    const char* name;
    std::function<void(ui::Handle)> act;
    int result;
  };
  // Esc and a close request end with kBoxClose, 2, the id of the hidden button, and not with the
  // 1010 of Cancel; Enter reaches OK, the template's default button.
  const Case cases[] = {
      {"OK button", [](ui::Handle box) { ui::test::Click(box, kBoxOk); }, kBoxOk},
      {"Cancel button", [](ui::Handle box) { ui::test::Click(box, kBoxCancel); }, kBoxCancel},
      {"Enter", [](ui::Handle box) { ui::test::PressKey(box, ui::kVkReturn); }, kBoxOk},
      {"Esc", [](ui::Handle box) { ui::test::PressKey(box, ui::kVkEscape); }, kBoxClose},
      {"close request", [](ui::Handle box) { ui::test::Close(box); }, kBoxClose},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunBox(u"x", [&](CVXBoxDlg& box) { c.act(box.handle()); }), c.result) << c.name;
  }
}

TEST_F(MsgBoxTest, ABackgroundPressDragsTheBox) {
  RunBox(u"x", [](CVXBoxDlg& box) {
    ui::test::MouseDown(box.handle(), {60, 10});
    EXPECT_EQ(ui::test::LastDragStart(box.handle()), (ui::Point{60, 10}));
    ui::test::MouseUp(box.handle(), {60, 10});
    ui::test::Click(box.handle(), kBoxOk);
  });
}

TEST_F(MsgBoxTest, ALongTextWrapsInsideTheTextControlAndIsCutAtItsBottom) {
  // At 12 pixels a character, a 260-pixel box holds at most 21 in a line, so 200 need ten lines or
  // more, some 120 pixels, which is more than the control shows.
  RunBox(std::u16string(200, u'错'), [](CVXBoxDlg& box) {
    const ui::Rect text = box.Control(kBoxMessageText).GetRect();
    const ui::Surface pixels = ui::test::Pixels(box.handle());
    // Counts the pixels that differ from the skin colour, which works because the background is
    // that one colour apart from its corner pixel.
    const auto inked = [&](int top, int bottom) {
      int count = 0;
      for (int y = top; y < bottom; ++y) {
        for (int x = text.left; x < text.right; ++x) count += pixels.Pixel(x, y) != kSkinColour;
      }
      return count;
    };
    EXPECT_GT(inked(text.top, text.top + 14), 0) << "first line";
    EXPECT_GT(inked(text.bottom - 14, text.bottom), 0) << "the text runs to the bottom of the control";
    EXPECT_EQ(inked(text.bottom, text.bottom + 8), 0) << "and no further";
    ui::test::Click(box.handle(), kBoxOk);
  });
}

TEST_F(MsgBoxTest, ASecondPopupWhileABoxIsOpenOpensOnTopAndEachClosesOnItsOwn) {
  // Static because the message carries only the addresses, which are read when it is delivered.
  static constexpr char16_t kTitle[] = u"提示";
  static constexpr char16_t kFirst[] = u"登录连接失败！";
  static constexpr char16_t kSecond[] = u"此账号不存在！";
  ui::Post(owner_.handle(), kPopupMessage, reinterpret_cast<std::intptr_t>(kTitle),
           reinterpret_cast<std::intptr_t>(kFirst));
  ui::Post(owner_.handle(), kPopupMessage, reinterpret_cast<std::intptr_t>(kTitle),
           reinterpret_cast<std::intptr_t>(kSecond));
  std::vector<ui::Handle> boxes;
  ui::test::WhenIdle([&] {
    // Both boxes are open, the second (the newer window) over the first; both belong to the owner.
    boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(ui::ControlRef(boxes[0], kBoxMessageText).Text(), kFirst);
    EXPECT_EQ(ui::ControlRef(boxes[1], kBoxMessageText).Text(), kSecond);
    ui::test::Click(boxes[1], kBoxCancel);
    // Waits for the Cancel click to take effect; boxes is captured by reference and lives until
    // PumpUntilIdle has returned.
    ui::test::WhenIdle([&] {
      EXPECT_EQ(OpenBoxes(), (std::vector<ui::Handle>{boxes[0]}));
      ui::test::Click(boxes[0], kBoxOk);
    });
  });
  ui::test::PumpUntilIdle();
  EXPECT_EQ(owner_.opened, 2);
  // The second box runs in the modal loop of the first, so its call returns first and its result
  // is stored first.
  EXPECT_EQ(owner_.results, (std::vector<int>{kBoxCancel, kBoxOk}));
  EXPECT_TRUE(OpenBoxes().empty());
}

TEST(MsgBox, WithoutItsSkinTheBoxKeepsTheTemplateSizeAndWorks) {
  ASSERT_TRUE(ui::Start(ui::Backend::Headless));
  ui::test::ForgetQuit();
  // No pack is written into this folder, so the background has no place and OnInitDialog skips the
  // Resize.
  vxtest::TempAppFolder folder;
  CVXBoxDlg box(u"提示", u"登录连接失败！");
  ui::test::WhenIdle([&] {
    EXPECT_EQ(box.WindowRect().width(), CVXBoxDlg::Template().size.width);
    EXPECT_EQ(box.WindowRect().height(), CVXBoxDlg::Template().size.height);
    EXPECT_EQ(box.Control(kBoxOk).Text(), u"确定");
    ui::test::Click(box.handle(), kBoxOk);
  });
  EXPECT_EQ(box.DoModal(ui::kNoWindow), kBoxOk);
}

}  // namespace
