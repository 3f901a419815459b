#include <vx/build_settings.h>

#include "platform/text.h"
#include "ui/gtk/gtk_window.h"

#if VX_WITH_WEBKIT
#include <dlfcn.h>
#include <webkit2/webkit2.h>
#endif

namespace ui {
namespace {

// Without a web engine the banner shows its address; a click opens it in the system browser.
GtkWidget* MakeLinkBanner() {
  GtkWidget* link = gtk_link_button_new_with_label("about:blank", "");
  gtk_widget_set_no_show_all(link, FALSE);
  return link;
}

void NavigateLinkBanner(GtkWidget* banner, const std::string& uri) {
  gtk_link_button_set_uri(GTK_LINK_BUTTON(banner), uri.empty() ? "about:blank" : uri.c_str());
  gtk_button_set_label(GTK_BUTTON(banner), uri.c_str());
  gtk_widget_set_sensitive(banner, !uri.empty());
}

#if VX_WITH_WEBKIT

// WebKitGTK and what it brings along (JavaScriptCore, libsoup, GStreamer: about a hundred libraries and tens
// of MiB) are loaded when the first banner is made, not at start: the hall window shows none. Where the
// library cannot be loaded, banners are links.
struct WebKit {
  decltype(&webkit_web_view_new) newView = nullptr;
  decltype(&webkit_web_view_load_uri) loadUri = nullptr;
};

const WebKit* LoadWebKit() {
  static const WebKit* const loaded = []() -> const WebKit* {
    void* library = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      g_warning("web banners are links: %s", dlerror());
      return nullptr;
    }
    static WebKit webkit;
    webkit.newView = reinterpret_cast<decltype(webkit.newView)>(dlsym(library, "webkit_web_view_new"));
    webkit.loadUri = reinterpret_cast<decltype(webkit.loadUri)>(dlsym(library, "webkit_web_view_load_uri"));
    return webkit.newView != nullptr && webkit.loadUri != nullptr ? &webkit : nullptr;
  }();
  return loaded;
}

#else

const struct WebKit* LoadWebKit() {
  return nullptr;
}

#endif

}  // namespace

GtkWidget* MakeWebBanner() {
  const auto* webkit = LoadWebKit();
  return webkit != nullptr ? webkit->newView() : MakeLinkBanner();
}

void NavigateWebBanner(GtkWidget* banner, const std::u16string& address) {
  const std::string uri = platform::WideToUtf8(address);
  if (GTK_IS_LINK_BUTTON(banner)) {
    NavigateLinkBanner(banner, uri);
    return;
  }
#if VX_WITH_WEBKIT
  // Only a loaded WebKit makes banners that are not links; its type is not linked in, hence the plain cast.
  LoadWebKit()->loadUri(reinterpret_cast<WebKitWebView*>(banner), uri.empty() ? "about:blank" : uri.c_str());
#endif
}

}  // namespace ui
