#include <vx/build_settings.h>

#include "platform/text.h"
#include "ui/gtk/gtk_window.h"

#if VX_WITH_WEBKIT
#include <webkit2/webkit2.h>
#endif

namespace ui {

#if VX_WITH_WEBKIT

GtkWidget* MakeWebBanner() {
  return webkit_web_view_new();
}

void NavigateWebBanner(GtkWidget* banner, const std::u16string& address) {
  const std::string uri = platform::WideToUtf8(address);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(banner), uri.empty() ? "about:blank" : uri.c_str());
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
