/*
 * Answers page commands about a window by finding it by label and reading its GTK state. Read-only
 * questions live in one table that both recognises a command and runs it, while focusing, toggling
 * maximize and listing windows are handled in the module itself. Each recognised command is
 * resolved before the handler returns.
 */
#include "shell/gtk/modules/window_module.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <map>

#include "shell/gtk/application.hpp"
#include "shell/gtk/webview_window.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

using Query = std::function<Json(WebviewWindow&, GtkWindow*)>;

// A window has no GdkWindow until it is realized; the empty state then makes each flag query
// answer false.
GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
}

// GTK measures in logical pixels, so the size is scaled to device pixels: 800 by 600 at scale
// factor 2 becomes 1600 by 1200.
Json size_of(int width, int height, GtkWindow* window) {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return Json{{"width", width * scale}, {"height", height * scale}};
}

// Built on the first call and shared afterwards. A new entry is enough to add a query, since the
// handler consults this table to decide which commands it knows.
const std::map<std::string, Query, std::less<>>& queries() {
  static const std::map<std::string, Query, std::less<>> table{
      {"is_visible",
       [](auto&, GtkWindow* w) { return Json(gtk_widget_get_visible(GTK_WIDGET(w)) != 0); }},
      {"is_minimized",
       [](auto&, GtkWindow* w) { return Json((state_of(w) & GDK_WINDOW_STATE_ICONIFIED) != 0); }},
      {"is_maximized", [](auto&, GtkWindow* w) { return Json(gtk_window_is_maximized(w) != 0); }},
      {"is_fullscreen",
       [](auto&, GtkWindow* w) { return Json((state_of(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0); }},
      {"is_focused", [](auto&, GtkWindow* w) { return Json(gtk_window_is_active(w) != 0); }},
      {"is_decorated", [](auto&, GtkWindow* w) { return Json(gtk_window_get_decorated(w) != 0); }},
      {"is_resizable", [](auto&, GtkWindow* w) { return Json(gtk_window_get_resizable(w) != 0); }},
      {"is_maximizable",
       [](auto&, GtkWindow* w) { return Json(gtk_window_get_resizable(w) != 0); }},
      {"is_minimizable", [](auto&, GtkWindow*) { return Json(true); }},
      {"is_closable", [](auto&, GtkWindow* w) { return Json(gtk_window_get_deletable(w) != 0); }},
      {"is_enabled",
       [](auto&, GtkWindow* w) { return Json(gtk_widget_get_sensitive(GTK_WIDGET(w)) != 0); }},
      {"is_always_on_top",
       [](auto&, GtkWindow* w) { return Json((state_of(w) & GDK_WINDOW_STATE_ABOVE) != 0); }},
      {"title",
       [](auto&, GtkWindow* w) {
         // GTK gives null for a window whose title was never set; the page gets an empty string.
         const char* title = gtk_window_get_title(w);
         return Json(title != nullptr ? title : "");
       }},
      {"theme",
       [](auto&, GtkWindow*) {
         // This must be a gboolean, because g_object_get writes a full int through the pointer and
         // would overrun a bool.
         gboolean dark = FALSE;
         g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark,
                      nullptr);
         return Json(dark ? "dark" : "light");
       }},
      {"scale_factor",
       [](auto&, GtkWindow* w) { return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w))); }},
      {"inner_size",
       [](WebviewWindow& v, GtkWindow* w) {
         // The inner size is that of the web view's allocation, not of the window, so other
         // widgets beside the view are left out.
         GtkAllocation a;
         gtk_widget_get_allocation(GTK_WIDGET(v.view()), &a);
         return size_of(a.width, a.height, w);
       }},
      {"outer_size",
       [](auto&, GtkWindow* w) {
         int width = 0, height = 0;
         gtk_window_get_size(w, &width, &height);
         return size_of(width, height, w);
       }},
      {"inner_position",
       [](auto&, GtkWindow* w) {
         int x = 0, y = 0;
         gtk_window_get_position(w, &x, &y);
         return Json{{"x", x}, {"y", y}};
       }},
      {"outer_position",
       [](auto&, GtkWindow* w) {
         int x = 0, y = 0;
         gtk_window_get_position(w, &x, &y);
         return Json{{"x", x}, {"y", y}};
       }},
  };
  return table;
}

class WindowModule : public Module {
 public:
  explicit WindowModule(Application& app) : app_(app) {}

  const std::string& name() const override { return name_; }

  bool handle(AppHandle&, const std::string& command, Invocation& call) override {
    // Unknown commands are turned down before anything is resolved, leaving the call intact for
    // the caller.
    const bool known = command == "set_focus" || command == "get_all_windows" ||
                       command == "internal_toggle_maximize" || queries().contains(command);
    if (!known) return false;
    // Comes before the label lookup because it concerns no particular window; the list is
    // ["main"], or empty when that window does not exist.
    if (command == "get_all_windows") {
      Json labels = Json::array();
      if (auto* main = app_.get_window("main")) labels.push_back(main->label());
      call.resolve(labels);
      return true;
    }
    // The label argument comes first, then the calling window, then "main". A label that is not a
    // string is treated as absent.
    const std::string label =
        call.args.is_object() && call.args.contains("label") && call.args["label"].is_string()
            ? call.args["label"].get<std::string>()
            : (call.window != nullptr ? call.window->label() : "main");
    // The cast gives null both for an unknown label and for a window of another type; either one
    // ends in the "window not found" error.
    auto* window = dynamic_cast<WebviewWindow*>(app_.get_window(label));
    GtkWindow* gtk_window = window != nullptr ? window->gtk_window() : nullptr;
    if (gtk_window == nullptr) {
      call.resolve(fail("window not found: " + label));
      return true;
    }
    if (command == "set_focus") {
      auto focused = window->set_focus();
      // A failed focus passes its own error on to the page; success answers null.
      call.resolve(focused ? Result<Json>(Json(nullptr)) : Result<Json>(fail(focused.error())));
    } else if (command == "internal_toggle_maximize") {
      if (gtk_window_is_maximized(gtk_window)) {
        gtk_window_unmaximize(gtk_window);
      } else {
        gtk_window_maximize(gtk_window);
      }
      call.resolve(Json(nullptr));
    } else {
      // `at` cannot throw here: the commands outside the table were all handled above, and unknown
      // ones were turned down at the start.
      call.resolve(queries().at(command)(*window, gtk_window));
    }
    return true;
  }

 private:
  // Held by reference, so the application must outlive this module.
  Application& app_;
  std::string name_ = "window";
};

}  // namespace

std::unique_ptr<Module> make_window_module(Application& app) {
  return std::make_unique<WindowModule>(app);
}

}  // namespace vintrel_lib::shell::gtk
