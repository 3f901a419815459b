// The tray icon: an indicator through libayatana-appindicator where a desktop runs an indicator host,
// GtkStatusIcon elsewhere. Both show the same GtkMenu; its items report to the Tray on the UI thread.
#include <gtk/gtk.h>
#include <unistd.h>
#include <vx/build_settings.h>

#include <filesystem>
#include <system_error>

#include "platform/text.h"
#include "ui/backend.h"

#if VX_WITH_APPINDICATOR
#include <libayatana-appindicator/app-indicator.h>
#endif

namespace ui {
namespace {

// A themed icon name, used when there is no picture or, for the indicator, when it couldn't be
// saved.
constexpr char kFallbackIcon[] = "applications-games";

// Returns a menu with a floating reference, which the caller has to sink. The items keep a bare
// pointer to the tray, so the tray must outlive the menu. A command of 0 becomes a separator with
// no handler.
GtkWidget* BuildMenu(Tray& tray) {
  GtkWidget* menu = gtk_menu_new();
  for (const MenuItem& item : tray.menu()) {
    GtkWidget* entry = item.command == 0
                           ? gtk_separator_menu_item_new()
                           : gtk_menu_item_new_with_label(platform::WideToUtf8(item.text).c_str());
    if (item.command != 0) {
      // The number is stored in the pointer itself, so there is nothing to allocate or free.
      g_object_set_data(G_OBJECT(entry), "vx-command", GINT_TO_POINTER(item.command));
      g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer owner) {
                         static_cast<Tray*>(owner)->Choose(
                             GPOINTER_TO_INT(g_object_get_data(G_OBJECT(chosen), "vx-command")));
                       }),
                       &tray);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  // New items start out hidden and would be missing when the menu pops up.
  gtk_widget_show_all(menu);
  return menu;
}

// The caller owns the result, a copy of the pixels, so the image needn't outlive it. A missing or
// zero-width icon gives null, which selects the fallback.
GdkPixbuf* PixbufOf(const Image* icon) {
  if (!icon || icon->width() == 0) return nullptr;
  return gdk_pixbuf_get_from_surface(icon->pixels().cairo(), 0, 0, icon->width(), icon->height());
}

class StatusIconTray : public NativeTray {
 public:
  StatusIconTray(Tray& tray, const Image* icon, const std::u16string& tooltip) : menu_(BuildMenu(tray)) {
    // Turns the floating reference into one this object owns; the destructor gives it back.
    g_object_ref_sink(menu_);
    // GTK marks its status icon functions as deprecated; the macros silence the warnings for just
    // these calls.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkPixbuf* pixbuf = PixbufOf(icon);
    icon_ =
        pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf) : gtk_status_icon_new_from_icon_name(kFallbackIcon);
    // The status icon holds its own reference to the picture.
    if (pixbuf) g_object_unref(pixbuf);
    gtk_status_icon_set_tooltip_text(icon_, platform::WideToUtf8(tooltip).c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(icon_, "activate",
                     G_CALLBACK(+[](GObject*, gpointer owner) { static_cast<Tray*>(owner)->Activate(); }),
                     &tray);
    // This handler receives the menu as its data, not the tray: opening the menu needs no word
    // from the Tray, and its items report the choice.
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(+[](GObject*, guint, guint, gpointer menu) {
                       gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
                     }),
                     menu_);
  }
  ~StatusIconTray() override {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(icon_, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(icon_);
    // Destroying takes the menu apart even if something else still holds a reference; the unref
    // then gives up the one taken in the constructor.
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
  void SetTooltip(const std::u16string& tooltip) override {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_tooltip_text(icon_, platform::WideToUtf8(tooltip).c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

 private:
  GtkWidget* menu_;
  GtkStatusIcon* icon_;
};

#if VX_WITH_APPINDICATOR

// Asks the session bus whether a status notifier watcher is registered. No bus, an error or no
// reply within 1000 ms all count as no. The call is synchronous, so the calling thread can wait
// that long.
bool IndicatorHostRuns() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      1000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned;
}

// The indicator takes icons by name from a folder: the picture goes to a private folder of the session.
class IndicatorTray : public NativeTray {
 public:
  IndicatorTray(Tray& tray, const Image* icon, const std::u16string& tooltip) : menu_(BuildMenu(tray)) {
    g_object_ref_sink(menu_);
    std::string iconName = kFallbackIcon;
    if (icon && icon->width() > 0) {
      // The process id in the name keeps running clients from overwriting each other's picture.
      // The path is stored before anything can fail, so the destructor also clears up a half-made
      // folder.
      folder_ =
          std::filesystem::path(g_get_user_runtime_dir()) / ("vxclient-tray-" + std::to_string(getpid()));
      std::error_code error;
      std::filesystem::create_directories(folder_, error);
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
      // The name changes only once the picture is really on disk; any failure leaves the fallback.
      // The indicator wants it without the extension.
      if (!error && icon->pixels().SavePng(folder_ / "vx-tray.png")) iconName = "vx-tray";
    }
    indicator_ =
        app_indicator_new_with_path("vxclient", iconName.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                    folder_.empty() ? nullptr : folder_.c_str());
    app_indicator_set_title(indicator_, platform::WideToUtf8(tooltip).c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    // An indicator starts out passive, which is hidden, so it is activated last, when its title
    // and menu are in place.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }
  // The indicator goes first, since it uses both the menu and the picture in the folder. Removal
  // takes an error code so that a failure can't throw out of the destructor.
  ~IndicatorTray() override {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    if (!folder_.empty()) {
      std::error_code error;
      std::filesystem::remove_all(folder_, error);
    }
  }
  void SetTooltip(const std::u16string& tooltip) override {
    // The text is passed on as the indicator's title, as in the constructor.
    app_indicator_set_title(indicator_, platform::WideToUtf8(tooltip).c_str());
  }

 private:
  GtkWidget* menu_;
  AppIndicator* indicator_ = nullptr;
  std::filesystem::path folder_;
};

#endif

}  // namespace

std::unique_ptr<NativeTray> MakeGtkTray(Tray& tray, const Image* icon, const std::u16string& tooltip) {
#if VX_WITH_APPINDICATOR
  // Decided once, when the tray is made: a host that starts or stops later doesn't change the kind
  // of an existing icon.
  if (IndicatorHostRuns()) return std::make_unique<IndicatorTray>(tray, icon, tooltip);
#endif
  return std::make_unique<StatusIconTray>(tray, icon, tooltip);
}

}  // namespace ui
