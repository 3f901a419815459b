/*
 * Puts a kit window on screen as a GTK toplevel and carries changes both ways between the window
 * model and the widgets. Model to widget runs through Sync, from AddControl at construction and
 * from ControlChanged later, with updating_ raised so that the signals this sets off are not taken
 * for input. Widget to model runs through the static handlers, which get the object as user data,
 * turn a widget into a control id through ids_ and call the model's User methods. Texts and
 * positions are converted on the way, since GTK counts UTF-8 characters and the model UTF-16
 * units. The free functions at the end reach the widgets from a window handle and tie a toplevel
 * to a foreign owner.
 */
#include "ui/gtk/gtk_window.h"

#include <gdk/gdkx.h>

#include <cstdio>
#include <cstring>

#include "platform/text.h"
#include "ui/backend.h"
#include "ui/canvas.h"

namespace ui {
namespace {

GtkNativeWindow* Self(gpointer self) {
  return static_cast<GtkNativeWindow*>(self);
}

// A handler may end in the dialog destroying its window, and this object with it: input goes to the model
// through a reference that keeps the model alive, and nothing of this object is used after it.
std::shared_ptr<Window> Live(const Window& model) {
  // The lookup can come back empty, so each caller tests the result before it passes input on.
  return kit::Find(model.handle());
}

// Win32 virtual key codes for the keys a dialog reacts to; 0 for the rest.
int VirtualKey(guint key) {
  // Both cases give the upper-case code, as Win32 does: GDK_KEY_c and GDK_KEY_C both become 'C',
  // 0x43.
  if (key >= GDK_KEY_a && key <= GDK_KEY_z) return static_cast<int>(key - GDK_KEY_a + 'A');
  if (key >= GDK_KEY_A && key <= GDK_KEY_Z) return static_cast<int>(key - GDK_KEY_A + 'A');
  if (key >= GDK_KEY_0 && key <= GDK_KEY_9) return static_cast<int>(key - GDK_KEY_0 + '0');
  // The function keys are consecutive on both sides: F5 is 4 past F1 and gives 0x74.
  if (key >= GDK_KEY_F1 && key <= GDK_KEY_F12) return static_cast<int>(key - GDK_KEY_F1 + 0x70);
  switch (key) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return kVkReturn;
    case GDK_KEY_Escape:
      return kVkEscape;
    case GDK_KEY_BackSpace:
      return 0x08;
    case GDK_KEY_Tab:
      return 0x09;
    case GDK_KEY_space:
      return 0x20;
    case GDK_KEY_Left:
      return 0x25;
    case GDK_KEY_Up:
      return 0x26;
    case GDK_KEY_Right:
      return 0x27;
    case GDK_KEY_Down:
      return 0x28;
    case GDK_KEY_Delete:
      return 0x2E;
    default:
      return 0;
  }
}

std::string CssColour(Colour c) {
  // Room for '#', six hex digits and the terminating zero, which holds for components up to 255:
  // 255, 128, 0 gives "#ff8000".
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
  return text;
}

// UTF-16 units before a character offset of a UTF-8 text.
std::size_t UnitsBefore(const char* utf8, int characters) {
  // The offset must lie within the text. For a letter followed by a character outside the BMP,
  // offset 2 is 5 bytes in, and those bytes convert to 3 units, because the second character takes
  // a surrogate pair.
  const char* end = g_utf8_offset_to_pointer(utf8, characters);
  return platform::Utf8ToWide(std::string_view(utf8, static_cast<std::size_t>(end - utf8))).size();
}

}  // namespace

// Nests the drawing area in a layout in the window, connects the handlers, then adds the controls.
// The toplevel itself stays hidden until Show.
GtkNativeWindow::GtkNativeWindow(Window& window)
    : window_model_(window),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      layout_(gtk_layout_new(nullptr, nullptr)),
      area_(gtk_drawing_area_new()) {
  GtkWindow* gtk = GTK_WINDOW(window_);
  gtk_window_set_decorated(gtk, window.decorated);
  gtk_window_set_resizable(gtk, FALSE);
  // The cast takes the owner's native window to be of this back end as well.
  if (auto owner = kit::Find(window.owner()); owner && owner->native) {
    gtk_window_set_transient_for(gtk, static_cast<GtkNativeWindow*>(owner->native.get())->gtkWindow());
  } else {
    // This has to come before the window is realized, because it works from the realize signal.
    StayAboveForeignOwner(window_);
  }
  if (window.modal()) gtk_window_set_modal(gtk, TRUE);
  gtk_container_add(GTK_CONTAINER(window_), layout_);
  gtk_layout_put(GTK_LAYOUT(layout_), area_, 0, 0);
  // A drawing area does not ask for pointer events by itself; without this mask the button, motion
  // and leave handlers below would not be called.
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                   GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButton), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(OnLeave), this);
  // A handler on the toplevel runs before GTK hands the key to the focused widget, so OnKey can
  // keep a key from it by returning TRUE.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "realize", G_CALLBACK(OnRealize), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
  // The controls go into the layout after the drawing area, since they lie over it.
  for (const ControlState& control : window.controls()) AddControl(control);
  gtk_widget_show(layout_);
  gtk_widget_show(area_);
}

GtkNativeWindow::~GtkNativeWindow() {
  // The handlers go first: hiding the window now and destroying it later can still emit signals,
  // and those would arrive with a pointer to a deleted object.
  g_signal_handlers_disconnect_by_data(window_, this);
  // ids_ lists edit fields as well as placed widgets, so the entry inside a combo box is
  // disconnected too.
  for (const auto& [widget, id] : ids_) g_signal_handlers_disconnect_by_data(widget, this);
  for (auto& [id, native] : natives_) {
    // This gives back the reference from gtk_css_provider_new; the label's style context holds its
    // own.
    if (native.css) g_object_unref(native.css);
  }
  g_signal_handlers_disconnect_by_data(area_, this);
  gtk_widget_hide(window_);
  // The window may be inside one of its own signals now (a click that closes the dialog): it goes once
  // the toolkit is back in its loop.
  g_idle_add(
      [](gpointer window) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(window));
        g_object_unref(window);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window_));
}

// Makes the widget for a control, registers it under the control's id and brings it up to the
// model's state through Sync. The signals are connected before that first push, so updating_ has
// to cover it.
void GtkNativeWindow::AddControl(const ControlState& control) {
  Native native;
  switch (control.kind) {
    case ControlKind::Edit:
      native.widget = gtk_entry_new();
      native.entry = GTK_ENTRY(native.widget);
      break;
    case ControlKind::ComboBox:
      native.widget = gtk_combo_box_text_new_with_entry();
      // An editable combo box is two widgets: the box reports picks, its child entry reports
      // typing. Both are entered in ids_ under the same control id.
      native.entry = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(native.widget)));
      g_signal_connect(native.widget, "changed", G_CALLBACK(OnComboChanged), this);
      break;
    case ControlKind::DropDownList:
      native.widget = gtk_combo_box_text_new();
      g_signal_connect(native.widget, "changed", G_CALLBACK(OnComboChanged), this);
      break;
    case ControlKind::CheckBox:
      native.widget = gtk_check_button_new_with_label("");
      g_signal_connect(native.widget, "toggled", G_CALLBACK(OnToggled), this);
      break;
    case ControlKind::WebBanner:
      native.widget = MakeWebBanner();
      break;
    case ControlKind::StaticText:
    case ControlKind::PushButton:
      // Nothing is stored for these, so ControlChanged and Focus ignore their ids and
      // ControlWidget gives null.
      return;  // drawn by the kit on the drawing area
  }
  ids_[native.widget] = control.id;
  if (native.entry) {
    // A size request is a minimum, and an entry's default width in characters could exceed the
    // rectangle.
    gtk_entry_set_width_chars(native.entry, 1);  // the template's rectangle sets the width, not the font
    ids_[GTK_WIDGET(native.entry)] = control.id;
    ConnectEntry(native.entry);
    // Dropped text would come in as if typed.
    if (control.noClipboard) gtk_drag_dest_unset(GTK_WIDGET(native.entry));
  }
  gtk_layout_put(GTK_LAYOUT(layout_), native.widget, control.rect.left, control.rect.top);
  // Sync must work on the stored copy, because ApplyLook writes the style provider into it; in the
  // local one the pointer would be lost and the destructor could not release it.
  auto& stored = natives_[control.id] = native;
  // A count rather than a flag, so that the end of a nested push does not unmute the signals of
  // the outer one.
  ++updating_;
  for (ControlChange change :
       {ControlChange::Rect, ControlChange::Items, ControlChange::Text, ControlChange::Style,
        ControlChange::Check, ControlChange::Enabled, ControlChange::Look}) {
    Sync(control, stored, change);
  }
  --updating_;
  // Visibility is not among the changes pushed above; it is set once the widget has its contents
  // and size.
  gtk_widget_set_visible(native.widget, control.visible);
}

// Serves plain edit fields and the entry inside a combo box alike. The insert-text handler sees
// text before it goes in, the changed handler after.
void GtkNativeWindow::ConnectEntry(GtkEntry* entry) {
  g_signal_connect(entry, "insert-text", G_CALLBACK(OnInsertText), this);
  g_signal_connect(entry, "changed", G_CALLBACK(OnEntryChanged), this);
  g_signal_connect(entry, "notify::cursor-position", G_CALLBACK(OnSelectionMoved), this);
  g_signal_connect(entry, "notify::selection-bound", G_CALLBACK(OnSelectionMoved), this);
  g_signal_connect(entry, "paste-clipboard", G_CALLBACK(OnClipboard), this);
  g_signal_connect(entry, "copy-clipboard", G_CALLBACK(OnClipboard), this);
  g_signal_connect(entry, "cut-clipboard", G_CALLBACK(OnClipboard), this);
  g_signal_connect(entry, "button-press-event", G_CALLBACK(OnEntryButton), this);
  g_signal_connect(entry, "preedit-changed", G_CALLBACK(OnPreeditChanged), this);
}

void GtkNativeWindow::ControlChanged(const ControlState& control, ControlChange change) {
  auto found = natives_.find(control.id);
  // Kit-drawn controls have no entry here and need no push.
  if (found == natives_.end()) return;
  ++updating_;
  Sync(control, found->second, change);
  --updating_;
}

// Writes one aspect of the model's state into the widget. The caller must hold updating_ raised,
// or the signals set off here would go back to the model as user input.
void GtkNativeWindow::Sync(const ControlState& control, Native& native, ControlChange change) {
  GtkWidget* widget = native.widget;
  switch (change) {
    case ControlChange::Text:
    case ControlChange::Selection:
      if (control.kind == ControlKind::WebBanner) {
        NavigateWebBanner(widget, control.address);
      } else if (control.kind == ControlKind::CheckBox) {
        gtk_button_set_label(GTK_BUTTON(widget), platform::WideToUtf8(control.text).c_str());
      } else if (control.kind == ControlKind::DropDownList || control.kind == ControlKind::ComboBox) {
        // GTK takes -1 as no active item. In an editable combo box, activating an item also writes
        // its text into the entry, so the model's text is set after this.
        gtk_combo_box_set_active(GTK_COMBO_BOX(widget), control.selection);
      }
      if (native.entry) {
        const std::string text = platform::WideToUtf8(control.text);
        // An equal text is left alone, which keeps the user's cursor and selection where they are.
        if (text != gtk_entry_get_text(native.entry)) gtk_entry_set_text(native.entry, text.c_str());
      }
      break;
    case ControlChange::TextSelection:
      if (native.entry) {
        // The reverse of UnitsBefore. For a letter, a character outside the BMP and another
        // letter, 3 units become 2 characters. A count past the end takes the whole text, and so
        // does a negative one, which turns into a huge unsigned length.
        auto characters = [&](int units) {
          const std::string before = platform::WideToUtf8(std::u16string_view(control.text).substr(0, units));
          return static_cast<gint>(g_utf8_strlen(before.c_str(), -1));
        };
        gtk_editable_select_region(GTK_EDITABLE(native.entry), characters(control.selectionStart),
                                   characters(control.selectionEnd));
      }
      break;
    case ControlChange::Enabled:
      gtk_widget_set_sensitive(widget, control.enabled);
      break;
    case ControlChange::Visible:
      gtk_widget_set_visible(widget, control.visible);
      break;
    case ControlChange::Rect:
      gtk_layout_move(GTK_LAYOUT(layout_), widget, control.rect.left, control.rect.top);
      // GTK reads -1 as no request and refuses anything lower, so an empty or inverted rectangle
      // is raised to 1 by 1.
      gtk_widget_set_size_request(widget, std::max(control.rect.width(), 1),
                                  std::max(control.rect.height(), 1));
      break;
    case ControlChange::Check:
      if (control.kind == ControlKind::CheckBox) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), control.checked);
      }
      break;
    case ControlChange::Items:
      if (control.kind == ControlKind::DropDownList || control.kind == ControlKind::ComboBox) {
        GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(widget);
        // The list is rebuilt as a whole, which loses the active item, so the selection is set
        // again afterwards. The entry's text comes last, because activating an item overwrites it.
        gtk_combo_box_text_remove_all(combo);
        for (const std::u16string& item : control.items)
          gtk_combo_box_text_append_text(combo, platform::WideToUtf8(item).c_str());
        gtk_combo_box_set_active(GTK_COMBO_BOX(widget), control.selection);
        if (native.entry) gtk_entry_set_text(native.entry, platform::WideToUtf8(control.text).c_str());
      }
      break;
    case ControlChange::Style:
      if (native.entry) {
        gtk_entry_set_visibility(native.entry, !control.password);
        // The purpose is a hint to input methods and refuses nothing; what may be inserted is
        // decided in OnInsertText. A password field that also takes digits only is announced as a
        // password.
        gtk_entry_set_input_purpose(native.entry, control.password     ? GTK_INPUT_PURPOSE_PASSWORD
                                                  : control.digitsOnly ? GTK_INPUT_PURPOSE_DIGITS
                                                                       : GTK_INPUT_PURPOSE_FREE_FORM);
      }
      break;
    case ControlChange::Look:
      ApplyLook(control, native);
      break;
  }
}

// Colours and fonts apply to check boxes only. The provider is made once and loaded anew on each
// change, so the new rule replaces the old one instead of piling up beside it.
void GtkNativeWindow::ApplyLook(const ControlState& control, Native& native) {
  if (control.kind != ControlKind::CheckBox) return;
  if (!native.css) {
    native.css = gtk_css_provider_new();
    // A provider added to one style context does not reach child widgets, so it goes on the label
    // and not on the button.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(native.widget));
    if (label) {
      gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(native.css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
  }
  const std::string css =
      "label { color: " + CssColour(control.textColour) + "; font-family: \"" +
      platform::WideToUtf8(control.fontFace) +
      "\", \"WenQuanYi Micro Hei\", sans-serif; font-size: " + std::to_string(control.fontPixels) + "px; }";
  gtk_css_provider_load_from_data(native.css, css.c_str(), -1, nullptr);
}

GtkWidget* GtkNativeWindow::ControlWidget(int controlId) const {
  auto found = natives_.find(controlId);
  return found == natives_.end() ? nullptr : found->second.widget;
}

int GtkNativeWindow::ControlOf(GtkWidget* widget) const {
  auto found = ids_.find(widget);
  // Zero means no control, so FocusedControl can report only controls with nonzero ids.
  return found == ids_.end() ? 0 : found->second;
}

int GtkNativeWindow::FocusedControl() const {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window_));
  // The focus may sit on a part inside the registered widget, such as the page within a banner, so
  // the search climbs the parents until one is in ids_ or the window is reached.
  for (GtkWidget* widget = focus; widget && widget != window_; widget = gtk_widget_get_parent(widget)) {
    if (int id = ControlOf(widget)) return id;
  }
  return 0;
}

void GtkNativeWindow::Show(bool visible) {
  if (visible) {
    gtk_widget_show(window_);
  } else {
    gtk_widget_hide(window_);
  }
}

void GtkNativeWindow::SetMinimised(bool minimised) {
  if (minimised) {
    gtk_window_iconify(GTK_WINDOW(window_));
  } else {
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
  }
}

void GtkNativeWindow::Place(const Rect& screenRect) {
  const int width = std::max(screenRect.width(), 1);
  const int height = std::max(screenRect.height(), 1);
  // The window is not resizable, so GTK derives its size from what the content requests; these
  // requests set the size, not the resize call alone.
  gtk_widget_set_size_request(area_, width, height);
  gtk_widget_set_size_request(layout_, width, height);
  gtk_layout_set_size(GTK_LAYOUT(layout_), width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  gtk_window_move(GTK_WINDOW(window_), screenRect.left, screenRect.top);
}

void GtkNativeWindow::SetTitle(const std::u16string& title) {
  gtk_window_set_title(GTK_WINDOW(window_), platform::WideToUtf8(title).c_str());
}

void GtkNativeWindow::SetIcon(const Image* icon) {
  // The pixbuf is a new object with a reference of our own, dropped below once the window holds
  // its own. No icon, or one of zero width, gives null, which clears the window's icon.
  GdkPixbuf* pixbuf = icon && icon->width() > 0 ? gdk_pixbuf_get_from_surface(icon->pixels().cairo(), 0, 0,
                                                                              icon->width(), icon->height())
                                                : nullptr;
  gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
  if (pixbuf) g_object_unref(pixbuf);
}

void GtkNativeWindow::SetShape(const std::vector<Rect>& rectangles) {
  // An empty list takes the shape off and makes the window a full rectangle again, rather than
  // cutting everything away.
  if (rectangles.empty()) {
    gtk_widget_shape_combine_region(window_, nullptr);
    return;
  }
  cairo_region_t* region = cairo_region_create();
  for (const Rect& r : rectangles) {
    const cairo_rectangle_int_t rect{r.left, r.top, r.width(), r.height()};
    cairo_region_union_rectangle(region, &rect);
  }
  gtk_widget_shape_combine_region(window_, region);
  cairo_region_destroy(region);
}

// A modal child grabs input through GTK, and the kit-drawn controls ask the window model.
void GtkNativeWindow::SetInputEnabled(bool) {}

void GtkNativeWindow::Raise() {
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkNativeWindow::SetTopmost(bool topmost) {
  // This is a request to the window manager, which may ignore it.
  gtk_window_set_keep_above(GTK_WINDOW(window_), topmost);
}

void GtkNativeWindow::Invalidate(const Rect& clientRect) {
  // Nothing is painted here: the area is marked and OnDraw paints it from the main loop. The
  // drawing area sits at 0, 0 in the layout, so client coordinates need no shift.
  gtk_widget_queue_draw_area(area_, clientRect.left, clientRect.top, clientRect.width(), clientRect.height());
}

void GtkNativeWindow::BeginMoveDrag(Point) {
  // press_ is set only while OnButton delivers a press, so a call at any other time does nothing.
  // The window manager needs the button, root position and time of that press to take over the
  // drag.
  if (!press_) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(press_->button),
                             static_cast<gint>(press_->x_root), static_cast<gint>(press_->y_root),
                             press_->time);
}

void GtkNativeWindow::Focus(int controlId) {
  auto found = natives_.find(controlId);
  if (found == natives_.end()) return;
  // In an editable combo box the focus belongs to the entry, where the typing goes.
  gtk_widget_grab_focus(found->second.entry ? GTK_WIDGET(found->second.entry) : found->second.widget);
}

gboolean GtkNativeWindow::OnDraw(GtkWidget*, cairo_t* context, gpointer self) {
  Canvas canvas(context);
  Self(self)->window_model_.Paint(canvas);
  return TRUE;
}

gboolean GtkNativeWindow::OnButton(GtkWidget*, GdkEventButton* event, gpointer self) {
  GtkNativeWindow* me = Self(self);
  // On a double click GDK sends an extra GDK_2BUTTON_PRESS beside the two ordinary presses;
  // passing it on would count one press too many.
  if (event->button != 1 || (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE))
    return FALSE;
  const Point at{static_cast<int>(event->x), static_cast<int>(event->y)};
  if (event->type == GDK_BUTTON_PRESS) {
    // A press starts no command, so this object is still there afterwards.
    me->press_ = event;
    // The event belongs to GTK and is valid only during this signal, so press_ is cleared right
    // after the call.
    if (auto window = Live(me->window_model_)) window->UserMouseDown(at);
    me->press_ = nullptr;
  } else if (auto window = Live(me->window_model_)) {
    window->UserMouseUp(at);
  }
  return TRUE;
}

gboolean GtkNativeWindow::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  if (auto window = Live(Self(self)->window_model_)) {
    window->UserMouseMove({static_cast<int>(event->x), static_cast<int>(event->y)});
  }
  return FALSE;
}

gboolean GtkNativeWindow::OnLeave(GtkWidget*, GdkEventCrossing*, gpointer self) {
  if (auto window = Live(Self(self)->window_model_)) window->UserMouseLeave();
  return FALSE;
}

gboolean GtkNativeWindow::OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  GtkNativeWindow* me = Self(self);
  const int key = VirtualKey(event->keyval);
  // A key without a code here goes to GTK untouched, and the model does not hear of it.
  if (key == 0) return FALSE;
  // While an input method composes, Enter and Esc are its own (they commit or drop the composition).
  if (me->composing_ != nullptr && gtk_widget_has_focus(me->composing_)) return FALSE;
  // FocusedControl is evaluated before the call starts; afterwards only the local key is read, as
  // the window may be gone by then.
  if (auto window = Live(me->window_model_)) window->UserKeyDown(key, me->FocusedControl());
  // Enter and Esc are the dialog's; every other key goes on to the focused control.
  return key == kVkReturn || key == kVkEscape;
}

gboolean GtkNativeWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  if (auto window = Live(Self(self)->window_model_)) window->UserClose();
  return TRUE;  // the dialog decides whether the window goes
}

gboolean GtkNativeWindow::OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer self) {
  // Dragged by the user: dialogs centred over this one later need where it is now.
  gint x = 0;
  gint y = 0;
  // This position is the one gtk_window_move understands, frame included, so it matches what Place
  // was given.
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  Self(self)->window_model_.UserMovedWindow({x, y});
  return FALSE;
}

gboolean GtkNativeWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  // The signal also comes for focus, maximising and other states; without this test each of them
  // would report the minimised state again.
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    Self(self)->window_model_.UserMinimised(event->new_window_state & GDK_WINDOW_STATE_ICONIFIED);
  }
  return FALSE;
}

// Filters text before the entry takes it. Unchanged text is left to GTK; otherwise the emission is
// stopped, which keeps the entry's own handler from inserting, and the accepted part, if any, goes
// in through a second insertion.
void GtkNativeWindow::OnInsertText(GtkEditable* editable, gchar* text, gint length, gint* position,
                                   gpointer self) {
  GtkNativeWindow* me = Self(self);
  // Text pushed from the model is not filtered.
  if (me->updating_ > 0) return;
  const int id = me->ControlOf(GTK_WIDGET(editable));
  const ControlState* control = me->window_model_.Find(id);
  if (!control) return;
  // A negative length means the text ends at its zero byte.
  const std::u16string inserted =
      platform::Utf8ToWide(std::string_view(text, length < 0 ? std::strlen(text) : length));
  gint selectionStart = 0;
  gint selectionEnd = 0;
  gtk_editable_get_selection_bounds(editable, &selectionStart, &selectionEnd);
  const gchar* current = gtk_entry_get_text(GTK_ENTRY(editable));
  // With characters 1 to 3 of "1234" selected this is 2. Without a selection both bounds are the
  // cursor and it is 0.
  const std::size_t replaced = UnitsBefore(current, selectionEnd) - UnitsBefore(current, selectionStart);
  // GTK deletes a selection before it inserts; what is still selected now is about to go.
  const std::u16string accepted =
      Window::FilterInsertion(*control, platform::Utf8ToWide(current).size(), replaced, inserted, false);
  if (accepted == inserted) return;
  g_signal_stop_emission_by_name(editable, "insert-text");
  if (accepted.empty()) return;
  const std::string utf8 = platform::WideToUtf8(accepted);
  // The handler is blocked for the inner insertion, or the accepted text would be filtered a
  // second time.
  g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(OnInsertText), self);
  // The insertion moves position past the accepted text, so the code that began the insertion
  // finds the cursor in the right place.
  gtk_editable_insert_text(editable, utf8.c_str(), static_cast<gint>(utf8.size()), position);
  g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(OnInsertText), self);
}

void GtkNativeWindow::OnEntryChanged(GtkEditable* editable, gpointer self) {
  GtkNativeWindow* me = Self(self);
  if (me->updating_ > 0) return;
  const int id = me->ControlOf(GTK_WIDGET(editable));
  const ControlState* control = me->window_model_.Find(id);
  if (!control) return;
  std::u16string text = platform::Utf8ToWide(gtk_entry_get_text(GTK_ENTRY(editable)));
  if (control->kind == ControlKind::ComboBox) {
    // Picking an item rewrites the edit field first; that is the selection, not typing.
    auto native = me->natives_.find(id);
    const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(native->second.widget));
    // Picking "B" at index 1 makes the entry "B" with item 1 active, and OnComboChanged reports
    // that. Typed text that does not match the active item goes on as an edit.
    if (active >= 0 && active < static_cast<int>(control->items.size()) && control->items[active] == text)
      return;
  }
  if (auto window = Live(me->window_model_)) window->UserEditedText(id, std::move(text));
}

void GtkNativeWindow::OnSelectionMoved(GObject* entry, GParamSpec*, gpointer self) {
  GtkNativeWindow* me = Self(self);
  if (me->updating_ > 0) return;
  gint start = 0;
  gint end = 0;
  // Without a selection both ends are the cursor, so the model gets an empty range at that place.
  if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end)) {
    start = end = gtk_editable_get_position(GTK_EDITABLE(entry));
  }
  const gchar* text = gtk_entry_get_text(GTK_ENTRY(entry));
  me->window_model_.UserMovedSelection(me->ControlOf(GTK_WIDGET(entry)),
                                       static_cast<int>(UnitsBefore(text, start)),
                                       static_cast<int>(UnitsBefore(text, end)));
}

void GtkNativeWindow::OnPreeditChanged(GtkEntry* entry, gchar* preedit, gpointer self) {
  GtkNativeWindow* me = Self(self);
  // An empty preedit text ends the composition. It clears composing_ only for the field recorded
  // there, so another field's empty preedit cannot end it.
  if (preedit != nullptr && *preedit != '\0') {
    me->composing_ = GTK_WIDGET(entry);
  } else if (me->composing_ == GTK_WIDGET(entry)) {
    me->composing_ = nullptr;
  }
}

void GtkNativeWindow::OnComboChanged(GtkComboBox* combo, gpointer self) {
  GtkNativeWindow* me = Self(self);
  if (me->updating_ > 0) return;
  const int index = gtk_combo_box_get_active(combo);
  // No active item means the entry holds free text, which OnEntryChanged reports.
  if (index < 0) return;
  const int id = me->ControlOf(GTK_WIDGET(combo));
  const ControlState* control = me->window_model_.Find(id);
  // A pick the model already has is not reported. If item 1 was chosen and its text then edited,
  // choosing item 1 again does count, because the texts differ.
  if (control && control->selection == index && control->text == control->items[index]) return;
  if (auto window = Live(me->window_model_)) window->UserSelectItem(id, index);
}

void GtkNativeWindow::OnToggled(GtkToggleButton* button, gpointer self) {
  GtkNativeWindow* me = Self(self);
  if (me->updating_ > 0) return;
  const int id = me->ControlOf(GTK_WIDGET(button));
  // The model may put the widget back (a disabled box); that comes through ControlChanged, not as input.
  if (auto window = Live(me->window_model_)) window->UserToggle(id, gtk_toggle_button_get_active(button));
}

void GtkNativeWindow::OnClipboard(GtkEntry* entry, gpointer self) {
  const ControlState* control = Self(self)->window_model_.Find(Self(self)->ControlOf(GTK_WIDGET(entry)));
  if (!control || !control->noClipboard) return;
  // One handler serves the paste, copy and cut signals: stop whichever is running.
  if (const GSignalInvocationHint* hint = g_signal_get_invocation_hint(entry)) {
    // Handlers connected here run before GtkEntry's own, which does the copying or pasting, so
    // stopping the emission prevents it.
    g_signal_stop_emission(entry, hint->signal_id, hint->detail);
  }
}

gboolean GtkNativeWindow::OnEntryButton(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  // Returning TRUE keeps the event from the entry. Other buttons pass, so a click still places the
  // cursor.
  const ControlState* control = Self(self)->window_model_.Find(Self(self)->ControlOf(widget));
  // No context menu and no middle-button paste of the selection, so nothing can be pasted in or copied out.
  return control && control->noClipboard && (event->button == 2 || event->button == 3);
}

void GtkNativeWindow::OnRealize(GtkWidget*, gpointer self) {
  GtkNativeWindow* me = Self(self);
  // A shape needs a GDK window to act on; by the time this handler runs, the window has one.
  if (!me->window_model_.shape.empty()) me->SetShape(me->window_model_.shape);
}

void StayAboveForeignOwner(GtkWidget* toplevel) {
  // With no foreign owner at this point no handler is connected, so an owner set later does not
  // affect this toplevel.
  if (ForeignOwner() == 0) return;
  g_signal_connect(toplevel, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     GdkDisplay* display = gtk_widget_get_display(widget);
                     const std::uint64_t owner = ForeignOwner();
                     // The owner is asked for again, since it may have changed before the window
                     // was realized. Its id is an X11 window id and means nothing on another
                     // display type.
                     if (owner == 0 || !GDK_IS_X11_DISPLAY(display)) return;
                     GdkWindow* foreign =
                         gdk_x11_window_foreign_new_for_display(display, static_cast<::Window>(owner));
                     if (!foreign) return;  // the owner window is gone
                     gdk_window_set_transient_for(gtk_widget_get_window(widget), foreign);
                     // The foreign wrapper was ours alone to release; the hint is already set on
                     // the toplevel.
                     g_object_unref(foreign);
                   }),
                   nullptr);
}

GtkWidget* GtkControlOf(Handle handle, int controlId) {
  auto window = kit::Find(handle);
  // The back end is checked before the cast, because a native window of another back end is not a
  // GtkNativeWindow.
  if (!window || !window->native || kit::backend()->kind() != Backend::Gtk) return nullptr;
  return static_cast<GtkNativeWindow*>(window->native.get())->ControlWidget(controlId);
}

GtkWindow* GtkWindowOf(Handle handle) {
  auto window = kit::Find(handle);
  // The same test as in GtkControlOf guards the cast here.
  if (!window || !window->native || kit::backend()->kind() != Backend::Gtk) return nullptr;
  return static_cast<GtkNativeWindow*>(window->native.get())->gtkWindow();
}

}  // namespace ui
