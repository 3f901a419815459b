#include <vx/build_settings.h>

#include "platform/text.h"
#include "ui/gtk/gtk_window.h"

#if VX_WITH_WEBKIT
#include <webkit2/webkit2.h>
#endif

namespace ui {

#if VX_WITH_WEBKIT

namespace {

constexpr char kAddressKey[] = "vx-banner-address";

WebKitWebView* WebViewOf(GtkWidget* banner) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(banner));
  return child != nullptr ? WEBKIT_WEB_VIEW(child) : nullptr;
}

// The web engine starts a process of its own and costs more than the whole dialog: it is made only for a
// page to show, once the window has had its first paint.
gboolean MakeWebView(gpointer data) {
  GtkWidget* banner = GTK_WIDGET(data);
  if (gtk_widget_get_parent(banner) != nullptr && WebViewOf(banner) == nullptr) {
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(banner), view);
    gtk_widget_show(view);
    const auto* uri = static_cast<const char*>(g_object_get_data(G_OBJECT(banner), kAddressKey));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri != nullptr ? uri : "about:blank");
  }
  g_object_unref(banner);
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkWidget* MakeWebBanner() {
  return gtk_event_box_new();
}

void NavigateWebBanner(GtkWidget* banner, const std::u16string& address) {
  const std::string uri = platform::WideToUtf8(address);
  g_object_set_data_full(G_OBJECT(banner), kAddressKey, g_strdup(uri.empty() ? "about:blank" : uri.c_str()),
                         g_free);
  if (WebKitWebView* view = WebViewOf(banner)) {
    webkit_web_view_load_uri(view, uri.empty() ? "about:blank" : uri.c_str());
  } else if (!uri.empty()) {
    g_idle_add_full(G_PRIORITY_LOW, MakeWebView, g_object_ref(banner), nullptr);
  }
}

#else

// Without a web engine the banner shows its address; a click opens it in the system browser.
GtkWidget* MakeWebBanner() {
  GtkWidget* link = gtk_link_button_new_with_label("about:blank", "");
  gtk_widget_set_no_show_all(link, FALSE);
  return link;
}

void NavigateWebBanner(GtkWidget* banner, const std::u16string& address) {
  const std::string uri = platform::WideToUtf8(address);
  gtk_link_button_set_uri(GTK_LINK_BUTTON(banner), uri.empty() ? "about:blank" : uri.c_str());
  gtk_button_set_label(GTK_BUTTON(banner), uri.c_str());
  gtk_widget_set_sensitive(banner, !uri.empty());
}

#endif

}  // namespace ui
