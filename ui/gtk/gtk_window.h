// Inside the GTK back end: a kit window as a GtkWindow. The client area is one drawing area that the kit
// paints (the dialog's OnPaint, static texts, push buttons) with the native controls laid over it.
#pragma once

#include <gtk/gtk.h>

#include <map>

#include "ui/window.h"

namespace ui {

class GtkNativeWindow : public NativeWindow {
 public:
  explicit GtkNativeWindow(Window& window);
  ~GtkNativeWindow() override;

  void Show(bool visible) override;
  void SetMinimised(bool minimised) override;
  void Place(const Rect& screenRect) override;
  void SetTitle(const std::u16string& title) override;
  void SetIcon(const Image* icon) override;
  void SetShape(const std::vector<Rect>& rectangles) override;
  void SetInputEnabled(bool enabled) override;
  void Raise() override;
  void SetTopmost(bool topmost) override;
  void Invalidate(const Rect& clientRect) override;
  void ControlChanged(const ControlState& control, ControlChange change) override;
  void BeginMoveDrag(Point clientPoint) override;
  void Focus(int controlId) override;

  GtkWindow* gtkWindow() const { return GTK_WINDOW(window_); }
  // The native widget of a control, or null for a kit-drawn one.
  GtkWidget* ControlWidget(int controlId) const;

 private:
  struct Native {
    GtkWidget* widget = nullptr;  // what is placed on the layout
    GtkEntry* entry = nullptr;    // the edit field, if any
    GtkCssProvider* css = nullptr;
  };

  void AddControl(const ControlState& control);
  void Sync(const ControlState& control, Native& native, ControlChange change);
  void ApplyLook(const ControlState& control, Native& native);
  void ConnectEntry(GtkEntry* entry);
  int ControlOf(GtkWidget* widget) const;
  int FocusedControl() const;

  static gboolean OnDraw(GtkWidget*, cairo_t* context, gpointer self);
  static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void OnInsertText(GtkEditable* editable, gchar* text, gint length, gint* position, gpointer self);
  static void OnEntryChanged(GtkEditable* editable, gpointer self);
  static void OnSelectionMoved(GObject* entry, GParamSpec*, gpointer self);
  static void OnPreeditChanged(GtkEntry* entry, gchar* preedit, gpointer self);
  static void OnComboChanged(GtkComboBox* combo, gpointer self);
  static void OnToggled(GtkToggleButton* button, gpointer self);
  static void OnClipboard(GtkEntry* entry, gpointer self);
  static gboolean OnEntryButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static void OnRealize(GtkWidget*, gpointer self);

  Window& window_model_;
  GtkWidget* window_;
  GtkWidget* layout_;
  GtkWidget* area_;
  std::map<int, Native> natives_;
  std::map<GtkWidget*, int> ids_;  // widgets and edit fields to control ids
  int updating_ = 0;               // >0 while the model is pushed into widgets: their signals are not input
  const GdkEventButton* press_ = nullptr;
  GtkWidget* composing_ = nullptr;  // the edit field an input method is composing in, if any
};

// The GtkWindow of a kit window on the GTK back end, or null.
GtkWindow* GtkWindowOf(Handle handle);
GtkWidget* GtkControlOf(Handle handle, int controlId);

// Keeps an ownerless toplevel above the foreign owner window (ui::SetForeignOwner) once it is realized.
void StayAboveForeignOwner(GtkWidget* toplevel);

// Banner widget for an address: a web view where WebKitGTK is built in, else a link to the system browser.
GtkWidget* MakeWebBanner();
void NavigateWebBanner(GtkWidget* banner, const std::u16string& address);

}  // namespace ui
