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

constexpr char kAddressKey[] = "vx-banner-address";

// The banner's page: a web view, a link where no web engine loads, or none before there is an address.
GtkWidget* PageOf(GtkWidget* banner) {
  return gtk_bin_get_child(GTK_BIN(banner));
}

void ShowAddress(GtkWidget* page, const std::string& uri) {
  if (GTK_IS_LINK_BUTTON(page)) {
    NavigateLinkBanner(page, uri);
    return;
  }
#if VX_WITH_WEBKIT
  // Only a loaded WebKit makes pages that are not links; its type is not linked in, hence the plain cast.
  LoadWebKit()->loadUri(reinterpret_cast<WebKitWebView*>(page), uri.empty() ? "about:blank" : uri.c_str());
#endif
}

// A web page costs more than the whole dialog (the engine starts a process of its own): it is made only for
// an address to show, once the window has had its first paint.
gboolean MakePage(gpointer data) {
  GtkWidget* banner = GTK_WIDGET(data);
  if (gtk_widget_get_parent(banner) != nullptr && PageOf(banner) == nullptr) {
    const auto* webkit = LoadWebKit();
    GtkWidget* page = webkit != nullptr ? webkit->newView() : MakeLinkBanner();
    gtk_container_add(GTK_CONTAINER(banner), page);
    gtk_widget_show(page);
    const auto* uri = static_cast<const char*>(g_object_get_data(G_OBJECT(banner), kAddressKey));
    ShowAddress(page, uri != nullptr ? uri : "");
  }
  g_object_unref(banner);
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkWidget* MakeWebBanner() {
  // The library comes with the first banner; the page itself waits for an address (MakePage).
  LoadWebKit();
  return gtk_event_box_new();
}

void NavigateWebBanner(GtkWidget* banner, const std::u16string& address) {
  const std::string uri = platform::WideToUtf8(address);
  g_object_set_data_full(G_OBJECT(banner), kAddressKey, g_strdup(uri.c_str()), g_free);
  if (GtkWidget* page = PageOf(banner)) {
    ShowAddress(page, uri);
  } else if (!uri.empty()) {
    g_idle_add_full(G_PRIORITY_LOW, MakePage, g_object_ref(banner), nullptr);
  }
}

}  // namespace ui
