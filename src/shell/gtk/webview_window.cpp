/*
 * Builds a GTK window around one web view, loads a page of the application's origin into it and
 * ties the page's life to the application. The constructor makes the content manager, the view and
 * the window in turn, then starts the load. From then on WebKit and GTK signals drive the static
 * handlers, which get the object back from their last argument. Requests to close go to the
 * application, and only the widget's real destruction sets destroyed_, which the public calls
 * check before they touch the widgets.
 */
#include "shell/gtk/webview_window.hpp"

#include <sodium.h>

#include <string>

#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/editing_keys.hpp"
#include "shell/gtk/page_bridge_loader.hpp"
#include "shell/gtk/page_facts.hpp"
#include "shell/init_script.hpp"
#include "shell/own_page.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

constexpr const char* kScheme = "vintrel";
constexpr const char* kHandler = "vintrel";

// The 24 random bytes become 48 hex digits; the buffer's 49th char holds the terminating zero that
// sodium_bin2hex writes.
std::string random_token() {
  unsigned char bytes[24];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// The static is set up on the first call only, so that the scheme is registered once however many
// windows are made. Its callbacks keep the address of that first Application, which must therefore
// live as long as the context is in use.
WebKitWebContext* shared_context(Application& app) {
  static WebKitWebContext* context = [&] {
    WebKitWebContext* ctx = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(ctx, kScheme, answer_scheme_request, &app, nullptr);
    g_signal_connect(ctx, "initialize-web-extensions", G_CALLBACK(load_page_bridge), &app);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(ctx), kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(ctx), kScheme);
    if (app.options().automation) webkit_web_context_set_automation_allowed(ctx, TRUE);
    return ctx;
  }();
  return context;
}

}  // namespace

// The order of the three makers matters: make_view reads content_ and make_window reads view_.
// token_ is already set by then, as make_content writes it into the page's script.
WebviewWindow::WebviewWindow(Application& app, const WindowPlan& plan)
    : app_(app), label_(plan.label), token_(random_token()) {
  WebKitWebContext* context = shared_context(app);
  content_ = make_content();
  view_ = make_view(context);
  window_ = make_window(plan);
  if (app.options().automation) {
    // Connected on the context that all windows share, so the destructor must take this handler
    // off again, or the context would go on calling a deleted window.
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(&WebviewWindow::on_automation_started), this);
  }
  const std::string url = app.options().origin + "/" + plan.url;
  webkit_web_view_load_uri(view_, url.c_str());
  if (plan.visible) gtk_widget_show(window_);
}

// The page's messages come in through the content manager, which also gives every page of ours
// its bridge script.
WebKitUserContentManager* WebviewWindow::make_content() {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler,
                                                                         nullptr);
  // The part after "::" is the signal's detail and must spell the same name as kHandler, or the
  // page's messages would not arrive here.
  g_signal_connect(content, "script-message-with-reply-received::vintrel",
                   G_CALLBACK(&WebviewWindow::on_message), this);
  const Json bridge = {{"commands", pipe_commands_json()}};
  const std::string script = init_script(to_json_text("linux"), to_json_text(token_),
                                         to_json_text(page_facts()), to_json_text(bridge));
  // Injected at document start, the script runs before the page's own scripts. Only the top frame
  // gets it, so a subframe is not handed the token it contains.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  // The content manager holds its own reference to the script, so ours is dropped here.
  webkit_user_script_unref(user_script);
  return content;
}

WebKitWebView* WebviewWindow::make_view(WebKitWebContext* context) {
  // Held until the window's own end, so that its signals can be let go of after a destroy.
  auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_,
                   "is-controlled-by-automation", app_.options().automation, nullptr)));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
#ifdef VINTREL_DEV_SERVER
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  // The page draws text, check boxes and a few lines: compositing it through the GPU (or through
  // a software GL where there is none) costs the web process tens of megabytes and part of its
  // start, and nothing on it needs that.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&WebviewWindow::on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(&WebviewWindow::on_load_changed), this);
  g_signal_connect(view, "close", G_CALLBACK(&WebviewWindow::on_view_close), this);
  g_signal_connect(view, "user-message-received", G_CALLBACK(&WebviewWindow::on_user_message),
                   this);
  forward_editing_history_keys(view);
  return view;
}

GtkWidget* WebviewWindow::make_window(const WindowPlan& plan) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), plan.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), plan.width, plan.height);
  // The pixbuf uses the pixels in place, without copying or freeing them, so the plan's icon data
  // must outlive the window's icon. Rows are tightly packed at 4 bytes a pixel: a width of 32
  // gives a stride of 128.
  if (plan.icon_rgba != nullptr) {
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_data(plan.icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8, plan.icon_width,
                                 plan.icon_height, plan.icon_width * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }
  if (plan.maximized) gtk_window_maximize(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  // The view is shown on its own because showing the toplevel later does not show its children.
  gtk_widget_show(GTK_WIDGET(view_));
  g_signal_connect(window, "destroy", G_CALLBACK(&WebviewWindow::on_destroy), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(&WebviewWindow::on_delete), this);
  return window;
}

// Signals are cut before the objects behind them are released. Destroying a window that still
// stands would otherwise run on_destroy, which queues a task holding this pointer. After an
// earlier destroy, window_ is not touched at all, while view_ and content_ are still valid through
// the references held here.
WebviewWindow::~WebviewWindow() {
  g_signal_handlers_disconnect_by_data(webkit_web_context_get_default(), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (!destroyed_ && window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  g_object_unref(view_);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_object_unref(content_);
}

Result<void> WebviewWindow::show() {
  if (destroyed_) return fail("the window has been destroyed");
  gtk_widget_show(window_);
  return {};
}

// A hidden or minimized window is left as it is, and the call still succeeds. A window not yet
// realized has no GdkWindow and counts as not minimized.
Result<void> WebviewWindow::set_focus() {
  if (destroyed_) return fail("the window has been destroyed");
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  const bool minimized =
      gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED);
  // Presenting a minimized window would restore it, which focusing must not do.
  if (gtk_widget_get_visible(window_) && !minimized) {
    gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
  }
  return {};
}

void WebviewWindow::destroy() {
  // Destroying the widget emits "destroy", whose handler sets destroyed_, so a second call does
  // nothing.
  if (!destroyed_) gtk_widget_destroy(window_);
}

void WebviewWindow::deliver_event(const std::string& event_json, const std::string& payload_json) {
  if (destroyed_) return;
  // Both texts go into the script as they stand, so they must be valid JSON. An event of "saved"
  // in its quotes and a payload of {"n":1} give window.vintrel.__emit("saved",{"n":1}); and the
  // result is not waited for.
  const std::string script = "window.vintrel.__emit(" + event_json + "," + payload_json + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

bool WebviewWindow::is_own_page(const char* uri) const {
  return is_own_page_uri(uri, app_.options().origin);
}

// Returning FALSE leaves the decision to WebKit's default handling, while TRUE says it has been
// made here. Requests for a new window are dropped whatever their address.
gboolean WebviewWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<WebviewWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (window->is_own_page(uri)) return FALSE;
  // The page never leaves our origin: a link or a dropped file would otherwise put a foreign
  // page in front of the bridge.
  if (uri != nullptr && g_str_has_prefix(uri, "file://") && window->app_.options().opened_urls) {
    // A file's address is handed to the application to open, and the navigation itself is still
    // refused below.
    window->app_.options().opened_urls(window->app_, {uri});
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void WebviewWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebviewWindow*>(self);
  // This comes at the start of each load, a reload included, before the new page's scripts run, so
  // what is forgotten under the label belongs to the page before.
  if (event == WEBKIT_LOAD_STARTED) window->app_.events().forget_window(window->label_);
}

// The page's window.close(), or the automation session ending, closes like the window manager.
void WebviewWindow::on_view_close(WebKitWebView*, gpointer self) {
  static_cast<WebviewWindow*>(self)->app_.request_close(true);
}

// TRUE stops GTK's default handling, which would destroy the window at once. It stays up until the
// application calls destroy().
gboolean WebviewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebviewWindow*>(self)->app_.request_close(true);
  return TRUE;
}

// destroyed_ is set first, so that calls arriving from here on leave the dead widget alone. The
// application is told through run_on_main rather than directly, because it lets go of this object
// in answer, and the object is still in use by the signal being handled.
void WebviewWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebviewWindow*>(self);
  window->destroyed_ = true;
  window->app_.run_on_main([app = &window->app_, window] { app->window_closed(window); });
}

}  // namespace vintrel_lib::shell::gtk
