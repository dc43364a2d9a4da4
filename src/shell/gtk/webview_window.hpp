#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/bridge_pipe.hpp"
#include "shell/gtk/application.hpp"
#include "shell/window.hpp"

namespace vintrel_lib::shell::gtk {

class CallMemory;

// One GTK window holding one web view that shows a page of ours and carries its bridge.
class WebviewWindow : public Window {
 public:
  WebviewWindow(Application& app, const WindowPlan& plan);
  ~WebviewWindow() override;

  const std::string& label() const override { return label_; }
  Result<void> show() override;
  Result<void> set_focus() override;

  // Both arguments are JSON texts.
  void deliver_event(const std::string& event_json, const std::string& payload_json);

  // Asks the page to save what it holds before the window closes, telling it whether someone is
  // there to be asked; `done` is called on the main thread once the page has answered, with the
  // reason when it could not be asked ("" otherwise) and the page's answers, a JSON list. Not
  // called when `cancel` is cancelled first.
  using PageSaved = std::function<void(const std::string& failure, const std::string& outcomes)>;
  void save_page(GCancellable* cancel, bool attended, PageSaved done);

  // Reads, while the page saves before a close, what it is doing and how far it has got; `done`
  // is called on the main thread once the page answers, unless `cancel` is cancelled first.
  void read_save_progress(GCancellable* cancel, std::function<void(const std::string&)> done);

  // Tells the page that its save before the close has stopped making progress.
  void tell_save_stalled();

  // Destroys the window; the application lets go of it once it is gone.
  void destroy();

  WebKitWebView* view() const { return view_; }

  // Null once the window has been destroyed.
  GtkWindow* gtk_window() const { return destroyed_ ? nullptr : GTK_WINDOW(window_); }

 private:
  // The constructor's parts, in the order it takes them.
  WebKitUserContentManager* make_content();
  WebKitWebView* make_view(WebKitWebContext* context);
  GtkWidget* make_window(const WindowPlan& plan);

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);

  bool is_own_page(const char* uri) const;
  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  // Main thread. Runs a call the page bridge extension sent: a command's call when it carries the
  // token and comes from our own page, a refusal without reading anything of it otherwise. The
  // call is always answered.
  void handle_pipe_call(WebKitUserMessage* message);
  void route_pipe_call(WebKitUserMessage* message, std::shared_ptr<const CallMemory> memory,
                       BridgeCall read);

  Application& app_;
  std::string label_;
  std::string token_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  bool destroyed_ = false;
  // Answers of calls hold it weakly, and are dropped once the window has gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vintrel_lib::shell::gtk
