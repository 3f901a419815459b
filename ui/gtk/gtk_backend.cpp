// The GTK back end: GTK 3 on X11, the kit's posted messages and timers run as a source of GLib's main
// context, so that GTK's own nested loops (message boxes, file choosers) deliver them too.
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/text.h"
#include "ui/backend.h"
#include "ui/gtk/gtk_window.h"

namespace ui {

std::unique_ptr<NativeTray> MakeGtkTray(Tray& tray, const Image* icon, const std::u16string& tooltip);

namespace {

gboolean Prepare(GSource*, gint* timeout) {
  *timeout = kit::NextTimerDelay();
  return kit::HasPostedMessages() || *timeout == 0;
}

gboolean Check(GSource*) {
  return kit::HasPostedMessages() || kit::NextTimerDelay() == 0;
}

gboolean Dispatch(GSource*, GSourceFunc, gpointer) {
  kit::DispatchPending();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kKitSourceFuncs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

// Runs a GTK dialog modally until it answers or a quit is requested, as every modal loop of the kit ends
// on a quit (gtk_dialog_run would keep the box, and the program, waiting for the user). A quit answers
// GTK_RESPONSE_NONE; the caller destroys the dialog.
gint RunDialog(GtkWidget* dialog) {
  struct Answer {
    gint response = GTK_RESPONSE_NONE;
    bool given = false;
  } answer;
  g_object_ref(dialog);
  const gulong responded =
      g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer self) {
                         auto* a = static_cast<Answer*>(self);
                         a->response = response;
                         a->given = true;
                       }),
                       &answer);
  // A close by the window manager is an answer too; the dialog itself stays for the caller to destroy.
  const gulong deleted = g_signal_connect(dialog, "delete-event",
                                          G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                                            auto* a = static_cast<Answer*>(self);
                                            a->response = GTK_RESPONSE_DELETE_EVENT;
                                            a->given = true;
                                            return TRUE;
                                          }),
                                          &answer);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_present(GTK_WINDOW(dialog));
  while (!answer.given && !QuitRequested()) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(dialog, responded);
  g_signal_handler_disconnect(dialog, deleted);
  gtk_widget_hide(dialog);
  g_object_unref(dialog);
  return answer.given ? answer.response : GTK_RESPONSE_NONE;
}

int ResponseToButton(gint response, unsigned flags) {
  switch (response) {
    case GTK_RESPONSE_YES:
      return kIdYes;
    case GTK_RESPONSE_NO:
      return kIdNo;
    case GTK_RESPONSE_OK:
      return kIdOk;
    default:
      // Closed by the window manager: No for a question, OK for a notice.
      return (flags & kMbYesNo) ? kIdNo : kIdOk;
  }
}

GtkMessageType MessageType(unsigned flags) {
  switch (flags & 0xF0) {
    case kMbIconError:
      return GTK_MESSAGE_ERROR;
    case kMbIconQuestion:
      return GTK_MESSAGE_QUESTION;
    case kMbIconWarning:
      return GTK_MESSAGE_WARNING;
    case kMbIconInformation:
      return GTK_MESSAGE_INFO;
    default:
      return GTK_MESSAGE_OTHER;
  }
}

std::string FolderOf(std::u16string_view name) {
  const std::string utf8 = platform::WideToUtf8(name);
  const auto slash = utf8.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : utf8.substr(0, slash);
}

std::string BaseOf(std::u16string_view name) {
  const std::string utf8 = platform::WideToUtf8(name);
  const auto slash = utf8.find_last_of("/\\");
  return slash == std::string::npos ? utf8 : utf8.substr(slash + 1);
}

class GtkBackend : public BackendImpl {
 public:
  GtkBackend() {
    source_ = g_source_new(&kKitSourceFuncs, sizeof(GSource));
    // A handler that runs a modal loop inside this source's dispatch still needs its messages.
    g_source_set_can_recurse(source_, TRUE);
    g_source_attach(source_, nullptr);
  }
  ~GtkBackend() override {
    g_source_destroy(source_);
    g_source_unref(source_);
  }

  Backend kind() const override { return Backend::Gtk; }

  std::unique_ptr<NativeWindow> CreateNativeWindow(Window& window) override {
    return std::make_unique<GtkNativeWindow>(window);
  }

  void Wake() override { g_main_context_wakeup(nullptr); }

  void Wait(int timeoutMs) override {
    guint timeout = 0;
    if (timeoutMs >= 0) {
      timeout = g_timeout_add(
          static_cast<guint>(timeoutMs),
          [](gpointer fired) -> gboolean {
            *static_cast<guint*>(fired) = 0;
            return G_SOURCE_REMOVE;
          },
          &timeout);
    }
    g_main_context_iteration(nullptr, TRUE);
    if (timeout != 0) g_source_remove(timeout);
  }

  void PumpNative() override {
    // Bounded, so that a source that is always ready cannot keep the caller here.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

  int MessageBox(Handle owner, std::u16string_view text, std::u16string_view caption,
                 unsigned flags) override {
    GtkWidget* box = gtk_message_dialog_new(GtkWindowOf(owner), GTK_DIALOG_MODAL, MessageType(flags),
                                            (flags & kMbYesNo) ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                            platform::WideToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), platform::WideToUtf8(caption).c_str());
    gtk_window_set_position(GTK_WINDOW(box), owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    if (!GtkWindowOf(owner)) StayAboveForeignOwner(box);
    const gint response = RunDialog(box);
    gtk_widget_destroy(box);
    PumpNative();
    return ResponseToButton(response, flags);
  }

  std::optional<std::u16string> FileDialog(const FileDialogOptions& options, bool save) override {
    const std::string title = platform::WideToUtf8(options.title);
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        title.empty() ? nullptr : title.c_str(), GtkWindowOf(options.owner),
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
        save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    if (!GtkWindowOf(options.owner)) StayAboveForeignOwner(chooser);
    gtk_file_chooser_set_local_only(files, TRUE);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(files, options.confirmOverwrite);
    for (const FileFilter& filter : options.filters) {
      GtkFileFilter* gtkFilter = gtk_file_filter_new();
      gtk_file_filter_set_name(
          gtkFilter,
          platform::WideToUtf8(filter.name.empty() ? filter.patterns.front() : filter.name).c_str());
      for (const std::u16string& pattern : filter.patterns) {
        gtk_file_filter_add_pattern(gtkFilter, platform::WideToUtf8(pattern).c_str());
      }
      gtk_file_chooser_add_filter(files, gtkFilter);
    }
    std::string folder = FolderOf(options.initialName);
    if (folder.empty()) folder = platform::WideToUtf8(options.initialFolder);
    if (folder.empty()) folder = std::filesystem::current_path().string();
    gtk_file_chooser_set_current_folder(files, folder.c_str());
    const std::string name = BaseOf(options.initialName);
    if (!name.empty()) {
      if (save) {
        gtk_file_chooser_set_current_name(files, name.c_str());
      } else {
        const std::string path = (std::filesystem::path(folder) / name).string();
        gtk_file_chooser_select_filename(files, path.c_str());
      }
    }
    std::optional<std::u16string> chosen;
    if (RunDialog(chooser) == GTK_RESPONSE_ACCEPT) {
      if (gchar* path = gtk_file_chooser_get_filename(files)) {
        const bool exists = g_file_test(path, G_FILE_TEST_EXISTS);
        if (save || !options.mustExist || exists) {
          gchar* utf8 = g_filename_to_utf8(path, -1, nullptr, nullptr, nullptr);
          if (utf8) chosen = platform::Utf8ToWide(utf8);
          g_free(utf8);
        }
        g_free(path);
      }
    }
    gtk_widget_destroy(chooser);
    PumpNative();
    return chosen;
  }

  std::unique_ptr<NativeTray> CreateTray(Tray& tray, const Image* icon,
                                         const std::u16string& tooltip) override {
    return MakeGtkTray(tray, icon, tooltip);
  }

  Rect WorkArea() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return {0, 0, 1024, 768};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    return Rect::FromSize(area.x, area.y, area.width, area.height);
  }

 private:
  GSource* source_;
};

}  // namespace

std::unique_ptr<BackendImpl> MakeGtkBackend() {
  // GTK opens the display before the engine's SDL does, and sockets and timers post from other threads: Xlib
  // must be made thread-safe before its first use.
  XInitThreads();
  // Lua reads and prints numbers through the C locale: GTK must not switch it to the user's.
  gtk_disable_setlocale();
  // Shaped windows and transient-for on the SDL window need X11.
  gdk_set_allowed_backends("x11");
  // The kit draws with cairo and never with OpenGL, but GDK loads OpenGL when it opens the display, to pick
  // visuals for GL areas: where OpenGL is the llvmpipe rasteriser (Xvfb, machines without a graphics driver)
  // that maps the whole of LLVM, about 50 MiB. GDK's own switch GDK_GL=disable (read once, here) turns that
  // off; it is taken away again so that programs the hall starts do not inherit it. A user's own setting
  // stays.
  const bool ownGlSetting = std::getenv("GDK_GL") == nullptr;
  if (ownGlSetting) setenv("GDK_GL", "disable", 0);
  const bool started = gtk_init_check(nullptr, nullptr);
  if (ownGlSetting) unsetenv("GDK_GL");
  if (!started) return nullptr;
  return std::make_unique<GtkBackend>();
}

}  // namespace ui
