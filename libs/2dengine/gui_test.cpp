/*
 * Drives a Gui through its public input calls and checks what comes back: the returned flags, the
 * text and focus state, and the events it raises. A recording host takes the place of the engine
 * and keeps the events in order, so a test can compare a whole sequence and thereby also prove
 * that nothing extra was raised. The fixture gives each test a new host and Gui. Tests that care
 * about later events only clear the recording after their setup, since taking the focus raises
 * events too.
 */
#include "libs/2dengine/gui.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vx2d::Gui;
using vx2d::GuiKind;
using vx2d::Widget;

struct Raised {
  // Ids stand in for the pointers, so a record stays readable after its element is gone; 0 means
  // that the event had no such element.
  std::int32_t sender;
  std::int32_t second;
  GuiEventCode code;
  bool operator==(const Raised&) const = default;
};

class RecordingHost : public vx2d::GuiHost {
 public:
  // The event is recorded before the callback runs, so it is in the list even when the callback
  // destroys the sender.
  void RaiseGuiEvent(Widget* sender, Widget* second, GuiEventCode code) override {
    events.push_back({sender != nullptr ? sender->Id() : 0, second != nullptr ? second->Id() : 0, code});
    if (onEvent) onEvent(events.back());
  }
  void TextInputFocus(const CVXRect* rect) override { textInput = rect != nullptr; }
  std::u16string ClipboardText() override { return clipboard; }
  void SetClipboardText(std::u16string_view text) override { clipboard = text; }
  // Every character 8 wide, lines 16 high: positions in tests read as character counts.
  float Advance(char32_t, int) override { return 8; }
  float LineHeight(int) override { return 16; }

  std::vector<Raised> events;
  std::function<void(const Raised&)> onEvent;
  bool textInput = false;
  std::u16string clipboard;
};

class GuiTest : public ::testing::Test {
 protected:
  // The host must be declared before the Gui: the Gui takes a reference to it on construction, and
  // members are destroyed in reverse order, so the host outlives it.
  RecordingHost host;
  Gui gui{host};
};

TEST_F(GuiTest, PressAndReleaseOnAButtonClicksIt) {
  Widget* button = gui.Create(GuiKind::kButton, CVXRect(10, 10, 50, 30));
  const std::int32_t id = button->Id();
  gui.PointerMove(20, 20);
  EXPECT_TRUE(gui.PointerDown(20, 20));
  EXPECT_TRUE(gui.PointerUp(21, 21));
  // Released outside: pressed, but no click.
  EXPECT_TRUE(gui.PointerDown(20, 20));
  gui.PointerMove(100, 100);
  EXPECT_TRUE(gui.PointerUp(100, 100));
  EXPECT_FALSE(gui.PointerDown(100, 100));  // nothing there
  // The first release gives a click and the second does not, because the pointer had left the
  // button. That release still answers true, as the press belonged to the button. The last press
  // hits nothing and adds no event.
  const std::vector<Raised> expected = {
      {id, 0, kGuiMouseEnter}, {id, 0, kGuiPressed},    {id, 0, kGuiClicked},
      {id, 0, kGuiPressed},    {id, 0, kGuiMouseLeave},
  };
  EXPECT_EQ(host.events, expected);
}

// All three elements keep z 0, so creation order decides. The label is created last and covers
// everything, yet the press must reach the image under it; hiding the image then uncovers the
// button.
TEST_F(GuiTest, TopmostElementTakesThePointerAndLabelsLetItThrough) {
  Widget* below = gui.Create(GuiKind::kButton, CVXRect(0, 0, 100, 100));
  Widget* above = gui.Create(GuiKind::kImage, CVXRect(0, 0, 50, 50));
  gui.Create(GuiKind::kLabel, CVXRect(0, 0, 100, 100));
  EXPECT_TRUE(gui.PointerDown(10, 10));
  EXPECT_EQ(host.events.back().sender, above->Id());
  gui.PointerUp(10, 10);
  above->SetVisible(false);
  EXPECT_TRUE(gui.PointerDown(10, 10));
  EXPECT_EQ(host.events.back().sender, below->Id());
  gui.PointerUp(10, 10);
  below->SetEnabled(false);
  EXPECT_FALSE(gui.PointerDown(10, 10));
}

TEST_F(GuiTest, AnElementDestroyedByItsOwnEventIsSafelyGone) {
  Widget* button = gui.Create(GuiKind::kButton, CVXRect(0, 0, 10, 10));
  const std::int32_t id = button->Id();
  // Destroys the button from inside its own pressed event, while PointerDown is still working with
  // it.
  host.onEvent = [&](const Raised& raised) {
    if (raised.code == kGuiPressed) gui.Destroy(raised.sender);
  };
  EXPECT_TRUE(gui.PointerDown(5, 5));
  EXPECT_EQ(gui.Find(id), nullptr);
  EXPECT_TRUE(gui.PointerUp(5, 5));  // the press ends without a click on the dead element
  EXPECT_EQ(host.events.back().code, kGuiPressed);
  // The count drops at Destroy, since the element leaves the map there; Collect then frees the
  // memory that was held back for the running handler.
  gui.Collect();
  EXPECT_EQ(gui.Count(), 0u);
}

TEST_F(GuiTest, ClickingAnEditGivesItTheKeyboard) {
  Widget* first = gui.Create(GuiKind::kEdit, CVXRect(0, 0, 100, 20));
  Widget* second = gui.Create(GuiKind::kEdit, CVXRect(0, 30, 100, 50));
  gui.PointerDown(5, 5);
  gui.PointerUp(5, 5);
  EXPECT_EQ(gui.Focus(), first->Id());
  EXPECT_TRUE(host.textInput);
  // Drops the events of the click, so that the list below holds just the change made by Tab.
  host.events.clear();
  EXPECT_TRUE(gui.KeyDown(vx2d::kVkTab, false, false));
  EXPECT_EQ(gui.Focus(), second->Id());
  // The edit losing the focus is told first, and each event names the other edit as its second
  // element.
  const std::vector<Raised> expected = {{first->Id(), second->Id(), kGuiFocusLost},
                                        {second->Id(), first->Id(), kGuiFocusGained}};
  EXPECT_EQ(host.events, expected);
  gui.PointerDown(500, 500);  // outside every element
  EXPECT_EQ(gui.Focus(), 0);
  EXPECT_FALSE(host.textInput);
  EXPECT_FALSE(gui.Character(u'x'));
}

TEST_F(GuiTest, EditTypingKeepsTheLimitAndSurrogatePairs) {
  Widget* edit = gui.Create(GuiKind::kEdit, CVXRect(0, 0, 100, 20));
  gui.SetFocus(edit->Id());
  edit->SetLimit(5);
  for (char16_t unit : std::u16string(u"ab")) EXPECT_TRUE(gui.Character(unit));
  EXPECT_TRUE(gui.SendText(u"\U0001F600中文"));  // a pair (2 units) and 2 more would make 6: the last is cut
  EXPECT_EQ(edit->text(), u"ab\U0001F600中");
  // From the end at 5 the caret steps to 4, in front of the last character. Backspace then removes
  // units 2 and 3 together, which leaves the caret at 2.
  EXPECT_TRUE(gui.KeyDown(vx2d::kVkLeft, false, false));
  EXPECT_TRUE(gui.KeyDown(vx2d::kVkBack, false, false));  // removes the whole pair
  EXPECT_EQ(edit->text(), u"ab中");
  EXPECT_EQ(edit->caret(), 2u);
  EXPECT_TRUE(gui.KeyDown(vx2d::kVkHome, false, false));
  EXPECT_TRUE(gui.KeyDown(vx2d::kVkDelete, false, false));
  EXPECT_EQ(edit->text(), u"b中");
  gui.Character(u'\t');
  EXPECT_EQ(edit->text(), u"b中");  // control characters are not text
  edit->SetPassword(true);
  // The stars replace the shown text alone; the stored text and its UTF-8 copy stay readable to
  // the program.
  EXPECT_EQ(edit->Shown(), u"**");
  EXPECT_EQ(edit->utf8(), "b中");
}

TEST_F(GuiTest, EditKeysReturnPasteAndCopy) {
  Widget* edit = gui.Create(GuiKind::kEdit, CVXRect(0, 0, 100, 20));
  gui.SetFocus(edit->Id());
  host.events.clear();
  host.clipboard = u"pasted\r\nsecond line";
  EXPECT_TRUE(gui.KeyDown(vx2d::kVkV, true, false));
  // A single-line edit is expected to keep only what precedes the line break of the pasted text.
  EXPECT_EQ(edit->text(), u"pasted");
  EXPECT_TRUE(gui.KeyDown(vx2d::kVkV, false, false));  // a plain V is the edit's character, not a paste
  EXPECT_EQ(edit->text(), u"pasted");
  EXPECT_TRUE(gui.KeyDown(vx2d::kVkReturn, false, false));
  host.clipboard.clear();
  // Nothing was selected in this test, yet the copy is expected to yield the whole text.
  EXPECT_TRUE(gui.KeyDown(vx2d::kVkC, true, false));
  EXPECT_EQ(host.clipboard, u"pasted");
  edit->SetPassword(true);
  host.clipboard.clear();
  EXPECT_TRUE(gui.KeyDown(vx2d::kVkC, true, false));
  EXPECT_EQ(host.clipboard, u"");  // a password never leaves the edit
  // One paste and one Return make up the whole list: the plain V and both copies must raise
  // nothing.
  const std::vector<Raised> expected = {{edit->Id(), 0, kGuiTextChanged}, {edit->Id(), 0, kGuiTextEnter}};
  EXPECT_EQ(host.events, expected);
}

TEST_F(GuiTest, KeysBelongToTheInputMethodWhileItComposes) {
  Widget* edit = gui.Create(GuiKind::kEdit, CVXRect(0, 0, 100, 20));
  gui.SetFocus(edit->Id());
  gui.SetComposition(u"zhong");
  // The key is taken but changes neither the composition nor the text; the committed character
  // below is what ends the composition.
  EXPECT_TRUE(gui.KeyDown(vx2d::kVkBack, false, false));
  EXPECT_EQ(gui.Composition(), u"zhong");
  EXPECT_TRUE(gui.Character(u'中'));
  EXPECT_TRUE(gui.Composition().empty());
  EXPECT_EQ(edit->text(), u"中");
}

TEST_F(GuiTest, AFocusedEditLeavesShortcutKeysToTheScripts) {
  struct Case {
    std::uint16_t key;
    bool alt;
    bool taken;
  };
  const Case cases[] = {
      {0x41, false, true},   // A: typing
      {0x20, false, true},   // space
      {0x70, false, false},  // F1
      {0x87, false, false},  // F24
      {0x1B, false, false},  // Escape
      {0x2C, false, false},  // Print Screen
      {0x41, true, false},   // Alt+A
  };
  // The same key that the first case expects to be taken is refused here, so it is the focus that
  // makes the difference.
  EXPECT_FALSE(gui.KeyDown(0x41, false, false));  // no edit has the keyboard
  Widget* edit = gui.Create(GuiKind::kEdit, CVXRect(0, 0, 100, 20));
  gui.SetFocus(edit->Id());
  for (const Case& c : cases) {
    EXPECT_EQ(gui.KeyDown(c.key, false, c.alt), c.taken) << c.key;
    // The release must answer as the press did, or a script would see one half of a key stroke.
    EXPECT_EQ(gui.KeyUp(c.key, c.alt), c.taken) << c.key;
  }
}

}  // namespace
