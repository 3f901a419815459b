// The GTK back end on a real X server (Xvfb under ./run test); skipped without a display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <vx/build_settings.h>

#include "ui/dialog.h"
#include "ui/gtk/gtk_window.h"
#include "ui/test_driver.h"
#include "ui/tray.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <gdk/gdkx.h>

namespace {

// Skinned::OnPaint fills the whole client area with this colour, so a pixel probe expects it
// exactly wherever no control has drawn.
constexpr ui::Colour kBackground{30, 60, 120};
// One fill colour for each cell of Strip(). They all differ, so a single pixel tells which cell a
// button is showing.
constexpr ui::Colour kCells[] = {{220, 40, 40}, {40, 200, 40}, {40, 40, 220}, {128, 128, 128}};
constexpr std::uint32_t kPing = ui::kWmUser + 7;
constexpr int kButton = 1;
constexpr int kMessage = 1011;
// Shared by the layout and the pixel count of the first dialog test: 320 by 40 gives 12800 pixels
// to look through for light text.
constexpr ui::Rect kTextRect{20, 20, 340, 60};

// Rectangles are left, top, right, bottom in client coordinates. The button measures 60 by 30,
// exactly one cell of Strip(), and the 360 by 220 client size is repeated as plain numbers in
// OnPaint and in the shape test.
const ui::DialogTemplate kLayout{
    u"游戏平台",
    {360, 220},
    {
        {kMessage, ui::ControlKind::StaticText, u"用户名或密码错误！", kTextRect, ui::kStyleTransparent},
        {1001, ui::ControlKind::ComboBox, u"", {20, 80, 180, 108}, 0},
        {1002, ui::ControlKind::Edit, u"", {20, 116, 180, 144}, ui::kStylePassword},
        {1035, ui::ControlKind::CheckBox, u"确认条款", {200, 80, 340, 108}, 0},
        {kButton, ui::ControlKind::PushButton, u"登录", {200, 150, 260, 180}, ui::kStyleDefault},
    }};

// Builds a 240 by 30 picture of four cells side by side, each with a 6 by 6 patch of the key
// colour in its top left corner. Button probes at the centre and at (1, 1) therefore tell drawn
// pixels from left-out ones.
std::shared_ptr<ui::Image> Strip() {
  ui::Surface strip(4 * 60, 30);
  ui::Canvas canvas(strip);
  for (int cell = 0; cell < 4; ++cell) {
    canvas.FillRect(ui::Rect::FromSize(cell * 60, 0, 60, 30), kCells[cell]);
    // Painted after the cell's fill, which would otherwise cover it. For cell 2 it takes x from
    // 120 up to 126.
    canvas.FillRect(ui::Rect::FromSize(cell * 60, 0, 6, 6), ui::kMagenta);
  }
  return ui::Image::FromSurface(strip);
}

class Skinned : public ui::Dialog {
 public:
  explicit Skinned(ui::Point at) : place(at) {}
  // Screen position, stored by the constructor and applied in OnInitDialog, so each test chooses a
  // spot of its own.
  ui::Point place;
  int pings = 0;
  int answersInsideBox = 0;

 protected:
  bool OnInitDialog() override {
    Control(kMessage).SetTextColour(ui::kWhite);
    Control(kMessage).SetFont(u"宋体", 20);
    Control(1001).AddItem(u"张三");
    Control(1001).AddItem(u"李四");
    // The items have to be in the list before one of them can be selected by index.
    Control(1001).SetSelection(0);
    Control(1002).SetText(u"secret");
    Control(1035).SetTextColour(ui::kWhite);
    Control(1035).SetCheck(true);
    // A cell width of 60 splits the 240 pixel strip into indexes 0 to 3. The screenshot test
    // expects the first of the four indexes on an idle button.
    Control(kButton).SetBitmap(Strip(), 60, {0, 1, 2, 3});
    SetDragByBackground(true);
    SetIcon(Strip());
    // Tests of other programs may share the X server and centre their windows: keep out of their way.
    Move(place);
    return true;
  }
  void OnPaint(ui::Canvas& canvas) override { canvas.FillRect({0, 0, 360, 220}, kBackground); }
  // Counts only kPing, so a test can demand an exact number of deliveries whatever other messages
  // arrive.
  std::intptr_t OnMessage(std::uint32_t message, std::intptr_t, std::intptr_t) override {
    if (message == kPing) ++pings;
    return 0;
  }
};

// Reads one 8-bit RGB pixel; x and y must lie inside the shot, as nothing here checks them. Rows
// may be padded, so the offset uses the row stride: with a stride of 1080 and 3 channels, (5, 5)
// is at byte 5 * 1080 + 5 * 3 = 5415.
ui::Colour ScreenPixel(GdkPixbuf* shot, int x, int y) {
  const guchar* p =
      gdk_pixbuf_read_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
  return {p[0], p[1], p[2]};
}

class GtkBackendTest : public testing::Test {
 protected:
  // Runs once before the suite's first test. The result is static because googletest makes a new
  // fixture object for each test.
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY")) started_ = ui::Start(ui::Backend::Gtk);
  }
  void SetUp() override {
    // The skip comes before the assertion: without a display started_ stays false, and the test
    // would fail instead of being skipped.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_TRUE(started_);
  }
  static bool started_;
};
bool GtkBackendTest::started_ = false;

// True when a shared library whose file name contains `name` is mapped into this process.
bool LibraryLoaded(const char* name) {
  // Linux lists one mapping per line with the file's path at its end, so a plain substring search
  // is enough. If the list can't be opened, the loop doesn't run and the answer is false.
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// The kit draws with cairo: opening the display must not map OpenGL (and, on a software rasteriser, LLVM),
// and the switch that keeps GDK from it must not reach the programs the hall starts.
TEST_F(GtkBackendTest, TheKitStartsWithoutOpenGL) {
  // Matching is by substring: the dot in "libGL.so" keeps that entry from also matching libGLX,
  // which has an entry of its own.
  for (const char* library : {"libGLX", "libGL.so", "_dri.so", "libLLVM"}) {
    EXPECT_FALSE(LibraryLoaded(library)) << library;
  }
  EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
}

TEST_F(GtkBackendTest, ShowsASkinnedDialogWithChineseTextAndABitmapButton) {
  Skinned dialog({40, 40});
  ASSERT_TRUE(dialog.Create(kLayout));
  GtkWindow* window = ui::GtkWindowOf(dialog.handle());
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(gtk_window_get_title(window), "游戏平台");
  // Mapping completes while events are pumped, so the test waits for the state instead of checking
  // it straight after Create.
  ASSERT_TRUE(ui::test::PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // A few rounds more for the first frame to reach the X server.
  for (int i = 0; i < 20; ++i) ui::WaitAndPump(10);

  // Posts from a second thread to cover delivery across threads. The join comes before the
  // assertion, because a failed ASSERT returns at once and destroying a thread that is still
  // joinable ends the process.
  std::thread poster([&] { ui::Post(dialog.handle(), kPing, 0, 0); });
  poster.join();
  ASSERT_TRUE(ui::test::PumpUntil([&] { return dialog.pings == 1; }));

  // The shot is taken from the root window, so any window lying over the dialog would be in the
  // picture too.
  dialog.BringToFront();
  for (int i = 0; i < 5; ++i) ui::WaitAndPump(10);
  gint x = 0;
  gint y = 0;
  // Turns client coordinates into screen coordinates for the probes below. With an origin of (40,
  // 40), the button's centre is read at (40 + 200 + 30, 40 + 150 + 15) = (270, 205).
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  ASSERT_NE(shot, nullptr);
  const std::string path = std::string(VX_BINARY_DIR) + "/ui/ui_gtk_screenshot.png";
  // Saved before the colour checks, so a failed comparison leaves a picture to look at.
  EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr)) << path;

  const ui::Rect button = dialog.Control(kButton).GetRect();
  EXPECT_EQ(button.width(), 60);
  EXPECT_EQ(ScreenPixel(shot, x + button.left + 30, y + button.top + 15), kCells[0]);
  // The point (1, 1) lies inside the cell's 6 by 6 key colour patch, so the dialog's own
  // background has to show there.
  EXPECT_EQ(ScreenPixel(shot, x + button.left + 1, y + button.top + 1), kBackground) << "key colour left out";
  EXPECT_EQ(ScreenPixel(shot, x + 5, y + 5), kBackground);
  // Counts pixels with a red value above 180. The background's red is 30, so bare background never
  // counts, and the faint edges of smoothed glyphs drop out too.
  int light = 0;
  for (int py = kTextRect.top; py < kTextRect.bottom; ++py) {
    for (int px = kTextRect.left; px < kTextRect.right; ++px)
      light += ScreenPixel(shot, x + px, y + py).red > 180;
  }
  EXPECT_GT(light, 100) << "the white Chinese text is on screen";
  g_object_unref(shot);

  // Cut the window to its left half: the screen behind shows through the right half.
  const ui::Colour behind = [&] {
    // x + 400 is 40 pixels to the right of the 360 wide window, so this reads the backdrop. The
    // comparison below relies on the backdrop having the same colour there as behind the window's
    // right half.
    GdkPixbuf* before = gdk_pixbuf_get_from_window(root, x + 400, y + 10, 1, 1);
    const ui::Colour c = ScreenPixel(before, 0, 0);
    g_object_unref(before);
    return c;
  }();
  // The shape is a list of client rectangles to keep. This one keeps x below 180, so the probe at
  // (5, 5) stays inside and the one at (300, 10) falls in the part cut away.
  dialog.SetShape({{0, 0, 180, 220}});
  for (int i = 0; i < 20; ++i) ui::WaitAndPump(10);
  GdkPixbuf* shaped = gdk_pixbuf_get_from_window(root, x, y, 360, 220);
  ASSERT_NE(shaped, nullptr);
  EXPECT_EQ(ScreenPixel(shaped, 5, 5), kBackground);
  EXPECT_EQ(ScreenPixel(shaped, 300, 10), behind);
  // Without this check, a backdrop that happened to match the dialog's background would let the
  // test pass with no cut made.
  EXPECT_NE(ScreenPixel(shaped, 300, 10), kBackground);
  g_object_unref(shaped);
}

// Answers the first message dialog GTK shows, after a message posted to `target` has been delivered.
struct BoxAnswerer {
  ui::Handle target;
  // A GLib timeout callback, run by the loop that keeps the message box open. It asks to be called
  // again until a mapped message box turns up, then answers it and removes itself, so `self` must
  // live until then.
  static gboolean Tick(gpointer self) {
    auto* me = static_cast<BoxAnswerer*>(self);
    GList* windows = gtk_window_list_toplevels();
    for (GList* node = windows; node; node = node->next) {
      if (GTK_IS_MESSAGE_DIALOG(node->data) && gtk_widget_get_mapped(GTK_WIDGET(node->data))) {
        ui::Post(me->target, kPing, 0, 0);
        // Delivers the ping while the box is still open. Had the response been sent first, the
        // message could have arrived after the box closed and the test would prove nothing.
        ui::PumpPending();
        gtk_dialog_response(GTK_DIALOG(node->data), GTK_RESPONSE_YES);
        // Frees only the list; the windows in it belong to GTK. Each way out of the function has
        // to do this.
        g_list_free(windows);
        return G_SOURCE_REMOVE;
      }
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }
};

TEST_F(GtkBackendTest, MessageBoxAnswersAndPostedMessagesArriveWhileItIsOpen) {
  Skinned dialog({40, 700});
  ASSERT_TRUE(dialog.Create(kLayout));
  BoxAnswerer answerer{dialog.handle()};
  // Armed before the call below, which blocks until the box is answered. The answerer can live on
  // the stack because its timeout is gone by the time the box has its answer.
  g_timeout_add(20, BoxAnswerer::Tick, &answerer);
  EXPECT_EQ(
      ui::MessageBox(dialog.handle(), u"是否取消更新?", u"用户取消", ui::kMbYesNo | ui::kMbIconQuestion),
      ui::kIdYes);
  EXPECT_EQ(dialog.pings, 1);
}

// Asks for a quit once a dialog of the given kind is on screen.
template <typename Kind>
gboolean QuitWhenShown(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  bool shown = false;
  for (GList* node = windows; node; node = node->next) {
    // The type is compared at run time, so one template serves message boxes and file choosers
    // alike. Being mapped counts as well: the quit has to meet a dialog that is already on screen.
    shown = shown || (G_TYPE_CHECK_INSTANCE_TYPE(node->data, Kind::Type()) &&
                      gtk_widget_get_mapped(GTK_WIDGET(node->data)));
  }
  g_list_free(windows);
  if (!shown) return G_SOURCE_CONTINUE;
  ui::PostQuit(0);
  return G_SOURCE_REMOVE;
}

bool AnyMappedDialog() {
  GList* windows = gtk_window_list_toplevels();
  bool mapped = false;
  for (GList* node = windows; node; node = node->next) {
    // Message boxes and file choosers both derive from GtkDialog, so this one test finds leftovers
    // of either kind.
    mapped = mapped || (GTK_IS_DIALOG(node->data) && gtk_widget_get_mapped(GTK_WIDGET(node->data)));
  }
  g_list_free(windows);
  return mapped;
}

// GTK's type macros expand to function calls, not constants, so the type can't be a template
// argument itself. These small structs carry it into QuitWhenShown, which must remain a plain
// function to serve as a GSourceFunc.
struct MessageKind {
  static GType Type() { return GTK_TYPE_MESSAGE_DIALOG; }
};
struct ChooserKind {
  static GType Type() { return GTK_TYPE_FILE_CHOOSER_DIALOG; }
};

TEST_F(GtkBackendTest, AQuitEndsAnOpenMessageBoxOrFileDialog) {
  Skinned owner({40, 700});
  ASSERT_TRUE(owner.Create(kLayout));
  ui::FileDialogOptions options;
  options.owner = owner.handle();
  // Each row pairs a dialog with the watcher that can recognise it. An interrupted yes/no box
  // counts as No, a box with only OK as OK, and a file dialog returns an empty result.
  const struct {
    const char* what;
    GSourceFunc quitter;
    std::function<bool()> run;  // true: the dialog returned what a dialog closed unanswered returns
  } cases[] = {
      {"yes/no box", QuitWhenShown<MessageKind>,
       [&] { return ui::MessageBox(owner.handle(), u"是否退出?", u"提示", ui::kMbYesNo) == ui::kIdNo; }},
      {"notice box", QuitWhenShown<MessageKind>,
       [&] { return ui::MessageBox(ui::kNoWindow, u"退出", u"提示", ui::kMbOk) == ui::kIdOk; }},
      {"open dialog", QuitWhenShown<ChooserKind>, [&] { return !ui::OpenFileDialog(options); }},
      {"save dialog", QuitWhenShown<ChooserKind>, [&] { return !ui::SaveFileDialog(options); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_timeout_add(20, c.quitter, nullptr);  // removes itself once it has asked
    EXPECT_TRUE(c.run());
    // The request outlives the dialog it ended, so that loops further out can see it as well.
    EXPECT_TRUE(ui::QuitRequested().has_value());
    // Cleared before the next row, whose dialog would otherwise start with a quit already pending.
    ui::ClearQuit();
    for (int i = 0; i < 5; ++i) ui::PumpPending();
    EXPECT_FALSE(AnyMappedDialog());
  }
  // After four quits the owner still exists: a quit ends the waiting dialogs and leaves destroying
  // other windows to the program.
  EXPECT_TRUE(ui::IsWindow(owner.handle()));
}

// Starts its timer in OnInitDialog, so it fires inside RunModal's loop and ends the dialog from
// there with the result 7.
class Timed : public ui::Dialog {
 protected:
  bool OnInitDialog() override {
    Move({1100, 900});
    SetTimer(2, 10);
    return true;
  }
  void OnTimer(int) override { EndDialog(7); }
};

TEST_F(GtkBackendTest, AModalDialogEndsFromItsTimer) {
  Skinned owner({860, 700});
  ASSERT_TRUE(owner.Create(kLayout));
  Timed modal;
  EXPECT_EQ(modal.RunModal({u"modal", {100, 60}, {}}, owner.handle()), 7);
  // The C++ object is still alive here, but its window must be gone once RunModal has returned.
  EXPECT_FALSE(ui::IsWindow(modal.handle()));
}

TEST_F(GtkBackendTest, AWebBannerShowsItsPage) {
  // The process id keeps test processes running side by side from sharing one page file.
  const auto page =
      std::filesystem::temp_directory_path() / ("ui_banner_" + std::to_string(getpid()) + ".html");
  // The temporary stream is destroyed at the end of this statement, which writes and closes the
  // file before the banner is sent to it.
  std::ofstream(page) << "<html><body style='margin:0;background:#20c040'></body></html>";
  const ui::DialogTemplate layout{
      u"banner",
      {300, 160},
      {{1020, ui::ControlKind::WebBanner, u"", ui::Rect::FromSize(20, 20, 260, 120), 0}}};
  Skinned dialog({500, 40});
#if VX_WITH_WEBKIT
  // Each case runs in a process of its own: nothing has made a banner before this one.
  EXPECT_FALSE(LibraryLoaded("libwebkit2gtk"))
      << "the web engine is loaded by the first banner, not at start";
#endif
  ASSERT_TRUE(dialog.Create(layout));
#if VX_WITH_WEBKIT
  EXPECT_TRUE(LibraryLoaded("libwebkit2gtk"));
#endif
  dialog.Control(1020).Navigate(u"file://" + std::u16string(page.u16string()));
  GtkWindow* window = ui::GtkWindowOf(dialog.handle());
  ASSERT_TRUE(ui::test::PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // From here on shots come from the dialog's own window, so coordinates are client coordinates
  // and need no screen origin.
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
#if VX_WITH_WEBKIT
  auto centre = [&] {
    // The banner's centre: 20 + 260 / 2 = 150 across and 20 + 120 / 2 = 80 down.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdkWindow, 150, 80, 1, 1);
    // A failed grab counts as black, which isn't the page's colour, so the wait simply tries
    // again.
    const ui::Colour colour = shot ? ScreenPixel(shot, 0, 0) : ui::kBlack;
    if (shot) g_object_unref(shot);
    return colour;
  };
  EXPECT_TRUE(ui::test::PumpUntil([&] {
    return centre() == ui::Colour{0x20, 0xc0, 0x40};
  })) << "the page's colour fills the banner";
#else
  auto drawnPixels = [&] {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdkWindow, 20, 20, 260, 120);
    int drawn = 0;
    // Counts pixels in the banner's rectangle that differ from what OnPaint put there; a failed
    // grab counts none and the wait goes on.
    for (int y = 0; shot && y < 120; ++y) {
      for (int x = 0; x < 260; ++x) drawn += ScreenPixel(shot, x, y) != kBackground;
    }
    if (shot) g_object_unref(shot);
    return drawn;
  };
  EXPECT_TRUE(ui::test::PumpUntil([&] { return drawnPixels() > 50; }))
      << "the address shows in the banner's place";
#endif
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, 300, 160);
  const std::string path = std::string(VX_BINARY_DIR) + "/ui/ui_gtk_banner.png";
  EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
  // Removed last, as the page may be read at any time during the waits above.
  std::filesystem::remove(page);
}

// Keeps every notification in order of arrival, so a test can compare the whole sequence and
// notice extra ones as well as missing ones.
class Recording : public ui::Dialog {
 public:
  std::vector<std::pair<int, int>> commands;
  // The id whose notification destroys the dialog from within its own handler; 0 matches no
  // control in these layouts.
  int destroyOn = 0;

 protected:
  void OnCommand(int id, int code) override {
    commands.emplace_back(id, code);
    if (id == destroyOn) Destroy();
  }
};

TEST_F(GtkBackendTest, NativeInputPassesTheKitsFiltersAndNotifies) {
  const ui::DialogTemplate layout{
      u"input",
      {300, 160},
      {{1036, ui::ControlKind::Edit, u"", {10, 10, 120, 34}, ui::kStyleDigitsOnly},
       {1001, ui::ControlKind::ComboBox, u"", {10, 40, 160, 68}, 0},
       {1038, ui::ControlKind::DropDownList, u"", {10, 76, 160, 104}, 0},
       {1035, ui::ControlKind::CheckBox, u"确认条款", {170, 10, 290, 34}, 0}}};
  Recording dialog;
  ASSERT_TRUE(dialog.Create(layout));
  dialog.Move({880, 40});
  dialog.Control(1036).SetLimit(4);
  dialog.Control(1001).AddItem(u"张三");
  dialog.Control(1001).AddItem(u"李四");
  dialog.Control(1038).AddItem(u"男");
  dialog.Control(1038).AddItem(u"女");
  dialog.Control(1038).SetSelection(0);
  ui::PumpPending();
  // Starts the record empty: everything the list at the end expects comes from the native calls
  // that follow, which stand in for a user.
  EXPECT_TRUE(dialog.commands.empty()) << "the program's own changes notify nothing";

  GtkEditable* code = GTK_EDITABLE(ui::GtkControlOf(dialog.handle(), 1036));
  ASSERT_NE(code, nullptr);
  gint at = 0;
  // Filtering has to come before the limit: the digits of the input are 12345, cut to 1234.
  // Cutting the raw text to four characters first would leave only 12.
  gtk_editable_insert_text(code, "1a2b3c4d5", -1, &at);
  EXPECT_EQ(dialog.Control(1036).Text(), u"1234");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(code)), "1234");
  // Selects positions 1 up to 3 of "1234", that is "23". Clearing the selection deletes those
  // characters and leaves "14".
  gtk_editable_select_region(code, 1, 3);
  EXPECT_EQ(dialog.Control(1036).TextSelection(), std::make_pair(1, 3)) << "the user's selection";
  dialog.Control(1036).ClearTextSelection();
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(code)), "14");

  GtkWidget* combo = ui::GtkControlOf(dialog.handle(), 1001);
  GtkWidget* comboEntry = gtk_bin_get_child(GTK_BIN(combo));
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
  EXPECT_EQ(dialog.Control(1001).Selection(), 1);
  EXPECT_EQ(dialog.Control(1001).Text(), u"李四");
  // Typed text that matches no item has to drop the selection to -1, while Text() follows the
  // entry.
  gtk_entry_set_text(GTK_ENTRY(comboEntry), "王五");
  EXPECT_EQ(dialog.Control(1001).Selection(), -1);
  EXPECT_EQ(dialog.Control(1001).Text(), u"王五");

  gtk_combo_box_set_active(GTK_COMBO_BOX(ui::GtkControlOf(dialog.handle(), 1038)), 1);
  EXPECT_EQ(dialog.Control(1038).Text(), u"女");

  GtkToggleButton* terms = GTK_TOGGLE_BUTTON(ui::GtkControlOf(dialog.handle(), 1035));
  gtk_toggle_button_set_active(terms, TRUE);
  EXPECT_TRUE(dialog.Control(1035).IsChecked());
  dialog.Control(1035).Enable(false);
  // GTK lets code toggle an insensitive button, so the kit has to put the old state back. Both its
  // own view and GTK's are checked.
  gtk_toggle_button_set_active(terms, FALSE);
  EXPECT_TRUE(dialog.Control(1035).IsChecked()) << "a disabled box keeps its state";
  EXPECT_TRUE(gtk_toggle_button_get_active(terms));

  // One notification for each accepted change. Deleting the selection through the kit and the
  // refused toggle of the disabled box add none.
  const std::vector<std::pair<int, int>> expected{{1036, ui::kEnChange},
                                                  {1001, ui::kCbnSelChange},
                                                  {1001, ui::kCbnEditChange},
                                                  {1038, ui::kCbnSelChange},
                                                  {1035, ui::kBnClicked}};
  EXPECT_EQ(dialog.commands, expected);

  // Moved behind the kit's back, as a background drag does: the kit learns where the window is.
  GtkWindow* window = ui::GtkWindowOf(dialog.handle());
  ASSERT_TRUE(ui::test::PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  // The window's new place is reported back by an event, so the kit's rectangle is waited for.
  gdk_window_move(gtk_widget_get_window(GTK_WIDGET(window)), 900, 60);
  EXPECT_TRUE(
      ui::test::PumpUntil([&] { return dialog.WindowRect().left == 900 && dialog.WindowRect().top == 60; }));
  EXPECT_EQ(dialog.ClientSize(), (ui::Size{300, 160}));

  // A dialog that destroys itself from a native control's notification.
  dialog.Control(1035).Enable(true);
  // Set only now, since the earlier click on this box would already have destroyed the dialog.
  dialog.destroyOn = 1035;
  // The box is still checked, so FALSE is a real change and raises the signal. The window
  // disappears while GTK is still emitting it, and the pumping afterwards runs whatever was left
  // queued.
  gtk_toggle_button_set_active(terms, FALSE);
  EXPECT_FALSE(ui::IsWindow(dialog.handle()));
  ui::PumpPending();
}

// A middle-button press on an entry, as the X server delivers it to the entry's input window.
void MiddleClick(GtkWidget* entry) {
  GdkWindow* target = nullptr;
  // The window fetched here can hold child windows of other widgets too. GDK's user data names the
  // widget each belongs to, which picks out the entry's own.
  for (GList* child = gdk_window_peek_children(gtk_widget_get_window(entry)); child; child = child->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
    if (owner == entry) target = GDK_WINDOW(child->data);
  }
  // In a helper this ends only the helper: the calling test records the failure and runs on.
  ASSERT_NE(target, nullptr);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(entry)));
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the window, so each event has to bring one of its own.
    event->button.window = GDK_WINDOW(g_object_ref(target));
    event->button.button = 2;
    event->button.x = 4;
    event->button.y = 4;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, pointer);
    // Hands the event straight to GTK's dispatcher, so the handlers have run when this returns;
    // the paste they ask for may still be under way.
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

TEST_F(GtkBackendTest, APasswordBoxWithoutClipboardTakesNoMiddleButtonPasteNorDrop) {
  const ui::DialogTemplate layout{
      u"paste",
      {300, 90},
      {{1042, ui::ControlKind::Edit, u"", {10, 10, 200, 34}, 0},
       {1002, ui::ControlKind::Edit, u"", {10, 50, 200, 74}, ui::kStylePassword | ui::kStyleNoClipboard}}};
  Recording dialog;
  ASSERT_TRUE(dialog.Create(layout));
  dialog.Move({880, 300});
  ASSERT_TRUE(
      ui::test::PumpUntil([&] { return gtk_widget_get_mapped(ui::GtkControlOf(dialog.handle(), 1002)); }));
  // A middle click pastes the primary selection, not the ordinary clipboard, so the text has to be
  // placed there.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY), "pasted12", -1);
  MiddleClick(ui::GtkControlOf(dialog.handle(), 1002));
  // An ordinary box takes the selection, and its paste, asked for second, comes after any for the first.
  MiddleClick(ui::GtkControlOf(dialog.handle(), 1042));
  ASSERT_TRUE(ui::test::PumpUntil([&] { return dialog.Control(1042).Text() == u"pasted12"; }));
  ui::PumpPending();
  EXPECT_EQ(dialog.Control(1002).Text(), u"") << "nothing is pasted into the password box";
  // Nor is text dropped on it: it takes no drops, where an ordinary box takes text.
  EXPECT_NE(gtk_drag_dest_get_target_list(ui::GtkControlOf(dialog.handle(), 1042)), nullptr);
  EXPECT_EQ(gtk_drag_dest_get_target_list(ui::GtkControlOf(dialog.handle(), 1002)), nullptr);
}

TEST_F(GtkBackendTest, OwnerlessWindowsStayAboveTheForeignMainWindow) {
  // Stands in for the SDL hall window: any X window of another toolkit.
  GtkWidget* host = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(host), 1000, 500);
  gtk_widget_show(host);
  // The X window exists only once the widget has been realised, which showing it does.
  const ::Window hostId = gdk_x11_window_get_xid(gtk_widget_get_window(host));
  // Has to precede Create, so that the dialog, which names no owner, is given this one.
  ui::SetForeignOwner(hostId);
  Recording dialog;
  ASSERT_TRUE(dialog.Create({u"owned", {120, 80}, {}}));
  dialog.Move({1000, 800});
  GtkWindow* window = ui::GtkWindowOf(dialog.handle());
  ASSERT_TRUE(ui::test::PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  ::Window transientFor = 0;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  // Asks the X server for the hint itself instead of trusting the kit's own record; transientFor
  // stays 0 if none is set.
  XGetTransientForHint(display, gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))),
                       &transientFor);
  EXPECT_EQ(transientFor, hostId);
  // The setting is global to the kit, so it is reset before the host goes, lest later windows
  // refer to one that no longer exists.
  ui::SetForeignOwner(0);
  dialog.Destroy();
  gtk_widget_destroy(host);
  ui::PumpPending();
}

TEST_F(GtkBackendTest, ATrayIconComesAndGoesWhereNoIndicatorHostRuns) {
  ui::Surface pixels(16, 16);
  pixels.Fill(kCells[0]);
  std::vector<int> chosen;
  {
    // Command 0 makes a separator. The second callback is left empty, so Activate() below has to
    // cope with having nothing to call.
    ui::Tray tray(ui::Image::FromSurface(pixels), u"游戏平台",
                  {{32785, u"官网首页"}, {0, u""}, {32776, u"退出游戏"}},
                  {[&](int command) { chosen.push_back(command); }, nullptr});
    tray.SetTooltip(u"游戏平台 2");
    ui::PumpPending();
    // The same call a click on the menu item makes, so the test needs no pointer input on a real
    // tray.
    tray.Choose(32776);
    tray.Activate();
  }
  ui::PumpPending();
  EXPECT_EQ(chosen, std::vector<int>{32776});
}

}  // namespace
