/*
 * Drives a real dialog through the headless back end and checks what its controls do. Each test
 * gets a fresh fixture whose form is built from one shared table; helpers in ui::test play the
 * user by window handle, while references from Control() play the program. Form records the
 * commands that reach it, so comparing that list tells user actions, which notify, from program
 * changes, which do not. Bitmap button tests go further and read the shown cell or the painted
 * pixels.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "ui/dialog.h"
#include "ui/test_driver.h"

namespace {

using ui::ControlKind;

enum Id {
  kAccount = 1001,
  kPassword = 1002,
  kAuto = 1003,
  kCode = 1036,
  kSex = 1038,
  kTitle = 1012,
  kGo = 1
};

// Rectangles are given as edges, not sizes: the push button spans 200 to 260 and 150 to 180, so
// its centre is (230, 165). No control reaches left of x = 10, which is why the tests use points
// such as (5, 5) as empty background. Row order matters too, because one test changes the password
// row by its index, 1.
const ui::DialogTemplate kForm{
    u"form",
    {300, 200},
    {
        {kAccount, ControlKind::ComboBox, u"", {10, 10, 110, 30}, 0},
        {kPassword, ControlKind::Edit, u"", {10, 40, 110, 60}, ui::kStylePassword},
        {kAuto, ControlKind::CheckBox, u"", {10, 70, 30, 90}, 0},
        {kCode, ControlKind::Edit, u"", {10, 100, 60, 120}, ui::kStyleDigitsOnly},
        {kSex, ControlKind::DropDownList, u"", {120, 100, 180, 120}, 0},
        {kTitle, ControlKind::StaticText, u"", {200, 10, 290, 30}, 0},
        {kGo, ControlKind::PushButton, u"登录", {200, 150, 260, 180}, ui::kStyleDefault},
    }};

class Form : public ui::Dialog {
 public:
  std::vector<std::pair<int, int>> commands;

 protected:
  // The base handler is empty, so nothing is lost by not calling it. Order is kept, and tests
  // compare the whole list, so an extra notification fails them as surely as a missing one.
  void OnCommand(int id, int code) override { commands.emplace_back(id, code); }
};

class ControlTest : public testing::Test {
 protected:
  void SetUp() override {
    // The back end must run first, since a dialog refuses to build without one. A failed assertion
    // here also keeps the test body from running on a form without a window.
    ASSERT_TRUE(ui::Start(ui::Backend::Headless));
    ASSERT_TRUE(form.Create(kForm));
  }
  ui::Handle h() const { return form.handle(); }
  Form form;
};

TEST_F(ControlTest, TypingPassesTheEditFilters) {
  struct Case {
    const char* what;
    int id;
    int limit;
    std::u16string typed;
    std::u16string kept;
  };
  const Case cases[] = {
      {"digits only", kCode, 4, u"1a2-3 45", u"1234"},
      {"limit counts UTF-16 units", kAccount, 12, u"张三abcdefghijklmn", u"张三abcdefghij"},
      {"password keeps its text", kPassword, 20, u"secret!", u"secret!"},
      {"no limit", kPassword, 0, std::u16string(40, u'x'), std::u16string(40, u'x')},
      {"one-line fields drop line breaks", kPassword, 20, u"ab\r\ncd", u"abcd"},
  };
  for (const Case& c : cases) {
    auto control = form.Control(c.id);
    // Several rows share the password box, so each one empties it and sets its own limit. A limit
    // of 0 lifts the 20 left by the row before.
    control.SetText(u"");
    control.SetLimit(c.limit);
    ui::test::Type(h(), c.id, c.typed);
    EXPECT_EQ(control.Text(), c.kept) << c.what;
  }
}

TEST_F(ControlTest, ProgramTextIgnoresTheLimitAndTypingReplacesTheSelection) {
  auto password = form.Control(kPassword);
  password.SetLimit(20);
  // At 32 units the digest is over the limit of 20, so the checks below show both that SetText
  // does not cut it and that later typing neither adds to it nor trims it.
  const std::u16string digest = u"0123456789abcdef0123456789abcdef";
  password.SetText(digest);
  EXPECT_EQ(password.Text(), digest) << "a saved 32-digit digest goes into a 20-unit box";
  ui::test::Type(h(), kPassword, u"x");
  EXPECT_EQ(password.Text(), digest) << "a full box takes no more typing";

  auto code = form.Control(kCode);
  code.SetLimit(4);
  code.SetText(u"1234");
  // Selects units 1 and 2, the "23" of "1234". The box is already at its limit of 4, so the 9 fits
  // only because the selected text makes way for it.
  code.SetTextSelection(1, 3);
  ui::test::Type(h(), kCode, u"9");
  EXPECT_EQ(code.Text(), u"194");
  // An end of -1 selects through to the end. ClearTextSelection then deletes the selected text
  // rather than just dropping the highlight.
  code.SetTextSelection(0, -1);
  code.ClearTextSelection();
  EXPECT_EQ(code.Text(), u"");
}

TEST_F(ControlTest, NoClipboardEditsRefusePasting) {
  auto password = form.Control(kPassword);
  // The unguarded box accepts the paste, so the refusal below can only come from the added style.
  ui::test::Paste(h(), kPassword, u"pasted");
  EXPECT_EQ(password.Text(), u"pasted");
  ui::DialogTemplate guarded = kForm;
  // Changes a copy of the table, adding the flag to the password style already there.
  guarded.controls[1].styles |= ui::kStyleNoClipboard;
  Form other;
  ASSERT_TRUE(other.Create(guarded));
  ui::test::Paste(other.handle(), kPassword, u"pasted");
  // Typing after the paste proves two things at once: the paste left nothing behind, and the box
  // still takes keys.
  ui::test::Type(other.handle(), kPassword, u"typed");
  EXPECT_EQ(other.Control(kPassword).Text(), u"typed");
}

TEST_F(ControlTest, ComboItemsSelectionAndEditText) {
  auto account = form.Control(kAccount);
  account.AddItem(u"alice");
  account.AddItem(u"Bobby");
  EXPECT_EQ(account.InsertItem(0, u"carol"), 0);
  EXPECT_EQ(account.Items(), (std::vector<std::u16string>{u"carol", u"alice", u"Bobby"}));
  EXPECT_EQ(account.Selection(), -1);

  // The prefix match ignores case, so "bob" finds "Bobby" at index 2.
  account.SetSelection(account.FindItemWithPrefix(u"bob"));
  EXPECT_EQ(account.Selection(), 2);
  EXPECT_EQ(account.Text(), u"Bobby");
  EXPECT_TRUE(form.commands.empty()) << "program changes send no notification";

  // The list is now dave, carol, alice, Bobby, so the selected Bobby moves from 2 to 3. Deleting
  // that item leaves nothing selected, and index 9 is refused because only three items remain.
  account.InsertItem(0, u"dave");
  EXPECT_EQ(account.Selection(), 3) << "the selected item keeps its selection when items move";
  EXPECT_TRUE(account.DeleteItem(3));
  EXPECT_EQ(account.Selection(), -1);
  EXPECT_FALSE(account.DeleteItem(9));

  ui::test::Select(h(), kAccount, 1);
  EXPECT_EQ(account.Text(), u"carol");
  ui::test::Type(h(), kAccount, u"x");
  EXPECT_EQ(account.Selection(), -1) << "typing leaves no item selected";
  EXPECT_EQ(account.Text(), u"carolx");
  // Only the user's pick and the typing appear, in that order; the insertions, deletion and
  // selection made by the program added nothing.
  EXPECT_EQ(form.commands, (std::vector<std::pair<int, int>>{{kAccount, ui::kCbnSelChange},
                                                             {kAccount, ui::kCbnEditChange}}));

  EXPECT_EQ(account.FindItemWithPrefix(u"ALI"), 2);
  EXPECT_EQ(account.FindItemWithPrefix(u"zed"), -1);
  // The list is dave, carol, alice. Starting from alice's own index still finds her, so the start
  // item is part of the search.
  EXPECT_EQ(account.FindItemWithPrefix(u"a", 2), 2) << "the search wraps round to its start";
  // A start at or past the end, however far, searches the whole list from the top.
  const struct {
    // With three items, 3 is the first index past the end. INT_MAX is included because adding one
    // to it would overflow a signed int.
    int start;
    const char16_t* prefix;
    int found;
  } pastTheEnd[] = {
      {3, u"d", 0}, {100, u"c", 1}, {INT_MAX, u"d", 0}, {INT_MAX, u"A", 2}, {INT_MAX, u"z", -1}};
  for (const auto& c : pastTheEnd) {
    EXPECT_EQ(account.FindItemWithPrefix(c.prefix, c.start), c.found) << c.start;
  }
  account.ClearItems();
  EXPECT_EQ(account.ItemCount(), 0);
  // An empty prefix would match any item, but an empty list has none to return.
  EXPECT_EQ(account.FindItemWithPrefix(u""), -1);
}

TEST_F(ControlTest, DropDownListTextIsTheSelectedItem) {
  auto sex = form.Control(kSex);
  sex.AddItem(u"男");
  sex.AddItem(u"女");
  EXPECT_EQ(sex.Text(), u"");
  sex.SetSelection(0);
  EXPECT_EQ(sex.Text(), u"男");
  ui::test::Type(h(), kSex, u"x");
  EXPECT_EQ(sex.Text(), u"男") << "a drop-down list has no edit field";
  ui::test::Select(h(), kSex, 1);
  EXPECT_EQ(sex.Text(), u"女");
  // Only indexes 0 and 1 exist, so this pick is ignored and the earlier selection stays.
  ui::test::Select(h(), kSex, 7);
  EXPECT_EQ(sex.Selection(), 1);
}

TEST_F(ControlTest, CheckBoxFlipsOnClickUnlessDisabled) {
  auto box = form.Control(kAuto);
  EXPECT_FALSE(box.IsChecked());
  ui::test::Click(h(), kAuto);
  EXPECT_TRUE(box.IsChecked());
  box.SetCheck(false);
  EXPECT_FALSE(box.IsChecked());
  box.Enable(false);
  ui::test::Click(h(), kAuto);
  EXPECT_FALSE(box.IsChecked());
  // One entry is left from three changes: SetCheck is silent, and a click on the disabled box
  // neither flips it nor notifies.
  EXPECT_EQ(form.commands, (std::vector<std::pair<int, int>>{{kAuto, ui::kBnClicked}}));
}

TEST_F(ControlTest, DisabledHiddenAndGoneControlsTakeNoInput) {
  auto go = form.Control(kGo);
  go.Enable(false);
  ui::test::Click(h(), kGo);
  go.Enable(true);
  go.Show(false);
  ui::test::Click(h(), kGo);
  form.Control(kPassword).Enable(false);
  ui::test::Type(h(), kPassword, u"abc");
  EXPECT_EQ(form.Control(kPassword).Text(), u"");
  EXPECT_TRUE(form.commands.empty());
  // Clicking again once the button is shown and enabled proves that the silence above came from
  // its state and not from a button that never works.
  go.Show(true);
  ui::test::Click(h(), kGo);
  EXPECT_EQ(form.commands, (std::vector<std::pair<int, int>>{{kGo, ui::kBnClicked}}));

  auto missing = form.Control(4242);
  EXPECT_FALSE(missing.exists());
  // A reference to an id the dialog lacks can still be used: writes do nothing and reads give an
  // empty text or -1.
  missing.SetText(u"x");
  EXPECT_EQ(missing.Text(), u"");
  EXPECT_EQ(missing.Selection(), -1);
  // Copied before Destroy, because the form's own handle is reset there. The fixture's destructor
  // later calls Destroy again, which finds no window and returns.
  const ui::Handle old = h();
  form.Destroy();
  EXPECT_EQ(ui::ControlRef(old, kGo).Text(), u"");
}

TEST_F(ControlTest, WebBannerKeepsTheAddressItWasSentTo) {
  const ui::DialogTemplate layout{
      u"banner", {600, 200}, {{1020, ControlKind::WebBanner, u"", ui::Rect::FromSize(21, 45, 510, 127), 0}}};
  Form dialog;
  ASSERT_TRUE(dialog.Create(layout));
  auto banner = dialog.Control(1020);
  EXPECT_EQ(banner.Address(), u"");
  banner.Navigate(u"http://127.0.0.1:8080/ad.html");
  EXPECT_EQ(banner.Address(), u"http://127.0.0.1:8080/ad.html");
  form.Control(kAccount).Navigate(u"http://127.0.0.1/");
  EXPECT_EQ(form.Control(kAccount).Address(), u"") << "only a banner navigates";
}

TEST_F(ControlTest, PressAndReleaseOutsideTheButtonIsNoClick) {
  const ui::Rect rect = form.Control(kGo).GetRect();
  ui::test::MouseMove(h(), rect.centre());
  ui::test::MouseDown(h(), rect.centre());
  // The release point is still inside the client area but over no control, so the press that began
  // on the button must be abandoned.
  ui::test::MouseMove(h(), {5, 190});
  ui::test::MouseUp(h(), {5, 190});
  EXPECT_TRUE(form.commands.empty());
}

struct CellCase {
  const char* what;
  // Cells are given in the order normal, hover, pushed, disabled, the same order as the expected
  // values that follow. In the rows below, -1 means that a state has no cell of its own.
  ui::ButtonCells cells;
  int normal, hover, pushed, disabled;
};

TEST_F(ControlTest, BitmapButtonShowsTheCellOfItsStateAndSizesItselfToOneCell) {
  // Four cells, each 30 wide and 18 high.
  ui::Surface strip(4 * 30, 18);
  auto image = ui::Image::FromSurface(strip);
  const CellCase cases[] = {
      {"all four", {0, 1, 2, 3}, 0, 1, 2, 3},
      {"-1 shows normal", {1, -1, -1, -1}, 1, 1, 1, 1},
      {"missing hover reads as cell 0", {2, 0, 1, 3}, 2, 0, 1, 3},
      {"no skin yet", {-1, -1, -1, -1}, -1, -1, -1, -1},
  };
  for (const CellCase& c : cases) {
    auto go = form.Control(kGo);
    // Undoes the previous row, which left the button disabled and shrunk to 30 by 18. Restoring
    // the 60 by 30 rectangle makes SetBitmap prove the resize every time.
    go.Enable(true);
    go.Move({200, 150, 260, 180});
    go.SetBitmap(image, 30, c.cells);
    EXPECT_EQ(go.GetRect(), ui::Rect::FromSize(200, 150, 30, 18)) << c.what;
    ui::test::MouseLeave(h());
    EXPECT_EQ(go.ShownCell(), c.normal) << c.what;
    // This point lies inside the shrunken button, which covers x 200 to 229 and y 150 to 167.
    ui::test::MouseMove(h(), {210, 160});
    EXPECT_EQ(go.ShownCell(), c.hover) << c.what;
    ui::test::MouseDown(h(), {210, 160});
    EXPECT_EQ(go.ShownCell(), c.pushed) << c.what;
    ui::test::MouseMove(h(), {5, 5});
    EXPECT_EQ(go.ShownCell(), c.normal) << c.what << ": held but moved off";
    // Released away from the button, so no row produces a command and the list is still empty
    // after the loop.
    ui::test::MouseUp(h(), {5, 5});
    go.Enable(false);
    EXPECT_EQ(go.ShownCell(), c.disabled) << c.what;
  }
  EXPECT_TRUE(form.commands.empty());
}

TEST_F(ControlTest, BitmapButtonPaintsItsCellWithTheKeyColourLeftOut) {
  // Cells: red, green, blue and grey, each with a magenta corner pixel.
  const ui::Colour colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {90, 90, 90}};
  ui::Surface strip(40, 10);
  {
    // The inner block ends the canvas before the strip is made into an image.
    ui::Canvas canvas(strip);
    for (int cell = 0; cell < 4; ++cell) {
      canvas.FillRect(ui::Rect::FromSize(cell * 10, 0, 10, 10), colours[cell]);
      canvas.FillRect(ui::Rect::FromSize(cell * 10, 0, 1, 1), ui::kMagenta);
    }
  }
  auto go = form.Control(kGo);
  go.SetBitmap(ui::Image::FromSurface(strip), 10, {0, 1, 2, 3});
  const ui::Point at{go.GetRect().left, go.GetRect().top};
  // Samples five pixels in from the corner, clear of the key pixel, and takes a new picture on
  // each call so that it follows the current state.
  auto shown = [&] { return ui::test::Pixels(h()).Pixel(at.x + 5, at.y + 5); };
  EXPECT_EQ(shown(), colours[0]);
  // The window's grey background shows where the key pixel was skipped.
  EXPECT_EQ(ui::test::Pixels(h()).Pixel(at.x, at.y), (ui::Colour{240, 240, 240})) << "key pixel left out";
  ui::test::MouseMove(h(), {at.x + 5, at.y + 5});
  EXPECT_EQ(shown(), colours[1]);
  ui::test::MouseDown(h(), {at.x + 5, at.y + 5});
  EXPECT_EQ(shown(), colours[2]);
  ui::test::MouseUp(h(), {at.x + 5, at.y + 5});
  // The pointer is still over the button, so this also shows that the disabled cell wins over the
  // hover cell.
  go.Enable(false);
  EXPECT_EQ(shown(), colours[3]);
  EXPECT_EQ(form.commands, (std::vector<std::pair<int, int>>{{kGo, ui::kBnClicked}}));
}

TEST_F(ControlTest, BitmapButtonDrawsNothingForACellBeyondItsStrip) {
  const ui::Colour red{255, 0, 0};
  const ui::Colour windowFace{240, 240, 240};
  const struct {
    const char* what;
    int stripWidth;
    int cell;
    ui::Colour shown;
  } cases[] = {
      {"the last whole cell", 40, 3, red},
      {"past the end", 40, 4, windowFace},
      {"far past the end", 40, 9, windowFace},
      {"a cut cell at the end is no cell", 35, 3, windowFace},
  };
  for (const auto& c : cases) {
    ui::Surface strip(c.stripWidth, 10);
    strip.Fill(red);
    auto go = form.Control(kGo);
    // Every state gets the same cell, so the result does not depend on the pointer.
    go.SetBitmap(ui::Image::FromSurface(strip), 10, {c.cell, c.cell, c.cell, c.cell});
    const ui::Rect rect = go.GetRect();
    const ui::Surface pixels = ui::test::Pixels(h());
    int others = 0;
    // Counts the mismatched pixels along one row across the whole button, so a partly painted cell
    // is caught as well.
    for (int x = rect.left; x < rect.right; ++x) others += pixels.Pixel(x, rect.top + 5) != c.shown;
    EXPECT_EQ(others, 0) << c.what;
  }
}

}  // namespace
