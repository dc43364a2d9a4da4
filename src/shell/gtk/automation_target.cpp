// A WebDriver session drives the main window's view, found by label whenever it asks for it.
#include <string>

#include "shell/gtk/webview_window.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

// What an automation session needs to find the window's view, whatever becomes of the window.
struct AutomationTarget {
  Application* app;
  std::string label;
};

WebKitWebView* view_for_session(WebKitAutomationSession*, gpointer data) {
  const auto* target = static_cast<AutomationTarget*>(data);
  auto* window = dynamic_cast<WebviewWindow*>(target->app->get_window(target->label));
  return window != nullptr ? window->view() : nullptr;
}

}  // namespace

void WebviewWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                          gpointer self) {
  auto* window = static_cast<WebviewWindow*>(self);
  g_signal_connect_data(
      session, "create-web-view", G_CALLBACK(view_for_session),
      new AutomationTarget{&window->app_, window->label_},
      [](gpointer data, GClosure*) { delete static_cast<AutomationTarget*>(data); },
      GConnectFlags{});
}

}  // namespace vintrel_lib::shell::gtk
