// The GUI's widgets driven by input as the engine hands it over, on a host whose characters are all 8 wide
// and whose lines are 16 high.
#include <gtest/gtest.h>

#include <vector>

#include "libs/2dengine/gui.h"

namespace {

using vx2d::Gui;
using vx2d::GuiKind;
using vx2d::Widget;

class FixedHost : public vx2d::GuiHost {
 public:
  void RaiseGuiEvent(Widget* sender, Widget*, GuiEventCode code) override {
    events.emplace_back(sender != nullptr ? sender->Id() : 0, code);
  }
  void TextInputFocus(const CVXRect*) override {}
  std::u16string ClipboardText() override { return clipboard; }
  void SetClipboardText(std::u16string_view text) override { clipboard = text; }
  float Advance(char32_t, int) override { return 8; }
  float LineHeight(int) override { return 16; }

  std::vector<std::pair<std::int32_t, GuiEventCode>> events;
  std::u16string clipboard;
};

class GuiWidgetsTest : public ::testing::Test {
 protected:
  void Click(float x, float y) {
    gui.PointerMove(x, y);
    gui.PointerDown(x, y);
    gui.PointerUp(x, y);
  }
  bool Changed(const Widget& element) const {
    for (const auto& [id, code] : host.events) {
      if (id == element.Id() && code == kGuiValueChanged) return true;
    }
    return false;
  }
  FixedHost host;
  Gui gui{host};
};

// An edit 4 pixels in from its box: the character at column c of line l starts at x 4 + 8c, y 4 + 16l.
TEST_F(GuiWidgetsTest, ClicksPlaceTheCaretAndDragsAndShiftSelect) {
  Widget* edit = gui.Create(GuiKind::kEdit, CVXRect(0, 0, 200, 24));
  edit->SetText(u"hello world");
  struct Case {
    float x;
    std::size_t caret;
  };
  const Case cases[] = {{0, 0}, {7, 0}, {9, 1}, {4 + 8 * 5 + 5, 6}, {190, 11}};
  for (const Case& each : cases) {
    Click(each.x, 10);
    EXPECT_EQ(edit->caret(), each.caret) << each.x;
    EXPECT_FALSE(edit->HasSelection());
  }
  gui.PointerDown(4 + 8 * 6, 10);  // drag from before "world" to its end
  gui.PointerMove(4 + 8 * 11, 10);
  gui.PointerUp(4 + 8 * 11, 10);
  EXPECT_EQ(edit->SelectedText(), u"world");
  gui.KeyDown(vx2d::kVkLeft, false, false, true);
  EXPECT_EQ(edit->SelectedText(), u"worl");
  gui.KeyDown(vx2d::kVkHome, false, false, true);
  EXPECT_EQ(edit->SelectedText(), u"hello ");
  gui.KeyDown(vx2d::kVkX, true, false);
  EXPECT_EQ(host.clipboard, u"hello ");
  EXPECT_EQ(edit->text(), u"world");
  gui.KeyDown(vx2d::kVkA, true, false);
  gui.SendText(u"你好");  // typing replaces the selection
  EXPECT_EQ(edit->text(), u"你好");
  gui.KeyDown(vx2d::kVkLeft, false, false, true);
  gui.KeyDown(vx2d::kVkC, true, false);
  EXPECT_EQ(host.clipboard, u"好");
  gui.KeyDown(vx2d::kVkRight, false, false);  // an arrow without Shift ends the selection at its side
  EXPECT_EQ(edit->caret(), 2u);
  EXPECT_FALSE(edit->HasSelection());
}

TEST_F(GuiWidgetsTest, AMultiLineEditWrapsBreaksLinesAndMovesBetweenThem) {
  // 8 characters fit a line: 8 * 8 = 64 inside 4 + 64 + 4.
  Widget* box = gui.Create(GuiKind::kEdit, CVXRect(0, 0, 72, 40));
  box->SetMultiline(true);
  box->SetLimit(1000);
  gui.SetFocus(box->Id());
  gui.SendText(u"abc");
  gui.KeyDown(vx2d::kVkReturn, false, false);
  gui.SendText(u"defghijklmn");  // "defghijk" then "lmn" on a line of its own
  EXPECT_EQ(box->text(), u"abc\ndefghijklmn");
  host.events.clear();
  gui.KeyDown(vx2d::kVkUp, false, false);  // from after "lmn" to the same column of "defghijk"
  EXPECT_EQ(box->caret(), 4u + 3u);
  gui.KeyDown(vx2d::kVkUp, false, false);
  EXPECT_EQ(box->caret(), 3u);  // "abc" is shorter: its end
  gui.KeyDown(vx2d::kVkDown, false, false, true);
  gui.KeyDown(vx2d::kVkDown, false, false, true);
  EXPECT_EQ(box->SelectedText(), u"\ndefghijklmn");  // to the same column, then the end of a shorter line
  gui.KeyDown(vx2d::kVkEnd, true, false);            // Ctrl+End: the text's end
  EXPECT_EQ(box->caret(), box->text().size());
  gui.KeyDown(vx2d::kVkHome, false, false);  // Home: the line's start
  EXPECT_EQ(box->caret(), 12u);
  gui.KeyDown(vx2d::kVkHome, true, false);  // Ctrl+Home: the text's start, scrolled back
  Click(4 + 8 * 2, 4 + 16 + 8);             // the third character of the second line
  EXPECT_EQ(box->caret(), 6u);
  host.clipboard = u"one\r\ntwo";
  gui.KeyDown(vx2d::kVkV, true, false);  // a multi-line edit keeps the pasted line break
  EXPECT_EQ(box->text(), u"abc\ndeone\ntwofghijklmn");
  gui.KeyDown(vx2d::kVkReturn, true, false);  // Ctrl+Return is the enter event
  EXPECT_EQ(host.events.back().second, kGuiTextEnter);
  // The wheel scrolls it; a key brings the caret back into view.
  gui.KeyDown(vx2d::kVkHome, true, false);
  gui.Wheel(10, 10, -120 * 4);
  EXPECT_GT(box->scrollY(), 0);
  gui.KeyDown(vx2d::kVkRight, false, false);
  EXPECT_EQ(box->scrollY(), 0);
}

TEST_F(GuiWidgetsTest, ListsScrollByWheelAndBarAndSelectByPress) {
  Widget* list = gui.Create(GuiKind::kList, CVXRect(0, 0, 100, 200));  // rows of 20: ten show
  for (int i = 0; i < 10000; ++i) list->AddItem(u"row");
  EXPECT_EQ(list->value(), -1);
  gui.Wheel(10, 10, -120);  // a notch towards the user: three rows down
  EXPECT_EQ(list->scrollY(), 60);
  gui.Wheel(10, 10, 120 * 5);
  EXPECT_EQ(list->scrollY(), 0);  // not above the first row
  Click(10, 45);                  // the third row
  EXPECT_EQ(list->value(), 2);
  EXPECT_TRUE(Changed(*list));
  // The bar at the right: its thumb at the top, dragged to the bottom shows the last rows.
  gui.PointerDown(95, 3);
  gui.PointerMove(95, 400);
  gui.PointerUp(95, 400);
  EXPECT_EQ(list->scrollY(), 20 * 10000 - 200);
  Click(95, 5);  // the track above the thumb: a page up
  EXPECT_EQ(list->scrollY(), 20 * 10000 - 400);
  EXPECT_TRUE(gui.Select(*list, 5000));  // selecting scrolls it into view
  EXPECT_EQ(list->scrollY(), 20 * 5000);
  EXPECT_TRUE(list->RemoveItem(0));
  EXPECT_EQ(list->value(), 4999);
}

TEST_F(GuiWidgetsTest, ScrollBarsMoveByWheelTrackAndThumb) {
  Widget* bar = gui.Create(GuiKind::kScrollBar, CVXRect(0, 0, 12, 120));
  bar->SetRange(100, 20);  // the thumb: 120 * 20 / 120 = 20 long, in a room of 100
  gui.Wheel(5, 50, -120);
  EXPECT_EQ(bar->value(), 3);
  Click(5, 110);  // below the thumb: a page
  EXPECT_EQ(bar->value(), 23);
  const CVXRect thumb = vx2d::ScrollThumb(bar->rect(), true, 100, 20, 23);
  gui.PointerDown(5, thumb.top + 2);
  gui.PointerMove(5, 50 + 2);  // the thumb's top at 50 of a room of 100
  EXPECT_EQ(bar->value(), 50);
  gui.PointerMove(5, 1000);
  gui.PointerUp(5, 1000);
  EXPECT_EQ(bar->value(), 100);
  EXPECT_TRUE(Changed(*bar));
  Widget* across = gui.Create(GuiKind::kScrollBar, CVXRect(20, 0, 220, 12));  // wider than high: horizontal
  across->SetRange(10, 1);
  Click(210, 5);
  EXPECT_EQ(across->value(), 1);
}

TEST_F(GuiWidgetsTest, CheckBoxesToggleAndComboBoxesDropDown) {
  Widget* check = gui.Create(GuiKind::kCheckBox, CVXRect(0, 0, 100, 20));
  Click(5, 5);
  EXPECT_EQ(check->value(), 1);
  EXPECT_TRUE(Changed(*check));
  Click(5, 5);
  EXPECT_EQ(check->value(), 0);

  Widget* combo = gui.Create(GuiKind::kCombo, CVXRect(0, 30, 100, 50));
  Widget* below = gui.Create(GuiKind::kButton, CVXRect(0, 50, 100, 200));
  for (const char16_t* item : {u"one", u"two", u"three"}) combo->AddItem(item);
  Click(50, 40);
  EXPECT_TRUE(combo->open());
  host.events.clear();
  Click(50, 50 + 20 + 5);  // the second row of the drop-down, over the button
  EXPECT_FALSE(combo->open());
  EXPECT_EQ(combo->value(), 1);
  EXPECT_TRUE(Changed(*combo));
  EXPECT_FALSE(Changed(*below));
  for (const auto& [id, code] : host.events) EXPECT_NE(id, below->Id()) << "the drop-down took the press";
  Click(50, 40);
  Click(300, 300);  // a press elsewhere closes it
  EXPECT_FALSE(combo->open());
}

TEST_F(GuiWidgetsTest, ZOrderAndGroupsDecideWhatThePointerReaches) {
  Widget* first = gui.Create(GuiKind::kButton, CVXRect(0, 0, 50, 50));
  Widget* second = gui.Create(GuiKind::kButton, CVXRect(0, 0, 50, 50));
  host.events.clear();
  Click(10, 10);
  EXPECT_EQ(host.events.back().first, second->Id());
  gui.SetZ(*first, 5);
  Click(10, 10);
  EXPECT_EQ(host.events.back().first, first->Id());
  Widget* third = gui.Create(GuiKind::kButton, CVXRect(0, 0, 50, 50));  // new elements join z 0
  Click(10, 10);
  EXPECT_EQ(host.events.back().first, first->Id());
  first->SetGroup(7);
  third->SetGroup(7);
  EXPECT_EQ(gui.ShowGroup(7, false), 2u);
  Click(10, 10);
  EXPECT_EQ(host.events.back().first, second->Id());
  EXPECT_EQ(gui.ShowGroup(7, true), 2u);
  EXPECT_EQ(gui.ShowGroup(8, true), 0u);
}

}  // namespace
