#pragma once

#include <gio/gio.h>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/assets/asset_table.hpp"
#include "shell/bridge_router.hpp"
#include "shell/closing.hpp"
#include "shell/event_registry.hpp"
#include "shell/main_queue.hpp"
#include "shell/module.hpp"

namespace vintrel_lib::shell::gtk {

class WebviewWindow;
class UnsavedQuestion;
enum class UnsavedChoice;

// What the shell needs to create one window.
struct WindowPlan {
  std::string label;
  std::string url;
  std::string title;
  int width = 800;
  int height = 600;
  bool maximized = false;
  bool visible = true;
  // 8-bit RGBA rows, top to bottom; empty for no icon.
  const unsigned char* icon_rgba = nullptr;
  int icon_width = 0;
  int icon_height = 0;
};

struct ShellOptions {
  std::vector<WindowPlan> windows;
  // Accept a WebDriver session that drives the main window.
  bool automation = false;
  // Where the page is loaded from: our own scheme, or the dev server in development builds.
  std::string origin = "vintrel://localhost";
  // The page's files that our scheme serves.
  const AssetTable* assets = nullptr;
  std::function<Result<void>(const std::string& key, const CallOrigin&)> access_check;
  BridgeRouter::Dispatcher dispatcher;
  std::function<void(AppHandle&)> setup;
  // Runs once when the event loop has ended, before the modules' exit work.
  std::function<void(AppHandle&)> before_exit;
  // How far the native writes have got; a close waits for them while it moves.
  ProgressGauge native_progress = [] { return std::uint64_t{0}; };
  // file:// URLs handed to the running application (dropped onto the window).
  std::function<void(AppHandle&, std::vector<std::string>)> opened_urls;
};

// The application on GTK 3 and WebKitGTK: windows, the asset scheme, the command bridge, events,
// the async runtime and managed state.
class Application : public AppHandle {
 public:
  explicit Application(ShellOptions options);
  ~Application() override;

  // Registration order is initialisation order.
  void add_module(std::unique_ptr<Module> module);
  // Modules the page reaches through the bridge but that need no initialisation of their own.
  void add_core_module(std::unique_ptr<Module> module);

  // The windows to create when the application is built, and the origin their pages load from.
  void configure_windows(std::vector<WindowPlan> windows, std::string origin,
                         const AssetTable& assets);

  // Initialises the modules in order, then GTK, then creates the windows (hidden or shown as
  // configured). Fails with a message when a module or GTK cannot start.
  Result<void> build();

  // Runs the main loop, calls the setup callback once it is ready, and ends the process when
  // the last window is gone or closing has ended the loop; native work still running is waited
  // for, within the bound of closing.
  [[noreturn]] void run();

  // Main thread. Ends the event loop; the modules' exit work runs and the process exits with
  // the code.
  void request_exit(int code);

  // Main thread. Closes the application as asked (a window's close, SIGTERM): every page first
  // saves what it holds, for as long as its save makes progress, then the event loop ends. With
  // `attended`, someone is there to be asked about changes that cannot be saved, and may keep
  // the window; without (SIGTERM), the close goes on and says what was lost.
  void request_close(bool attended = true);

  Result<void> emit(const std::string& event, const Json& payload) override;
  Result<void> emit_or_keep(const std::string& event, const Json& payload) override;
  Window* get_window(const std::string& label) override;
  void spawn(std::function<void()> task) override;
  void run_on_main(std::function<void()> fn) override;
  ManagedState& state() override { return state_; }

  EventRegistry& events() { return events_; }
  BridgeRouter& router() { return router_; }
  const ShellOptions& options() const { return options_; }
  void window_closed(WebviewWindow* window);

 private:
  void exit_modules();
  void deliver(const std::string& event, const Json& payload, bool keep_unheard);
  void quit_loop();
  void page_saved(const std::string& failure, const std::string& outcomes);
  void page_progress(const std::string& reading);
  void conclude_close();
  void call_off_close();
  void ask_about_stalled_page();
  void stalled_page_answered(UnsavedChoice choice);
  void finish_close();
  static gboolean on_close_watch(gpointer self);
  static gboolean on_terminate(gpointer self);

  ShellOptions options_;
  ManagedState state_;
  EventRegistry events_;
  MainQueue main_queue_;
  asio::thread_pool pool_;
  BridgeRouter router_;
  std::vector<std::unique_ptr<Module>> modules_;
  std::vector<std::unique_ptr<Module>> core_modules_;
  std::vector<std::unique_ptr<WebviewWindow>> windows_;
  WorkTracker work_;
  std::atomic<bool> tracking_work_{false};
  bool exited_ = false;
  bool loop_ended_ = false;
  int exit_code_ = 0;
  // Closing: from the request until the loop ends.
  bool closing_ = false;
  bool close_finished_ = false;
  bool close_attended_ = true;
  // The last time a save, the page's or a native one, was seen to make progress.
  std::chrono::steady_clock::time_point last_progress_;
  std::uint64_t native_reading_ = 0;
  std::string page_reading_;
  bool page_looking_ = false;
  bool page_asking_ = false;
  bool stall_told_ = false;
  std::chrono::steady_clock::time_point page_answered_;
  PageOutcome page_outcome_;
  std::size_t pages_saving_ = 0;
  guint close_watch_ = 0;
  // Asked when the page has stopped answering and cannot ask itself.
  std::unique_ptr<UnsavedQuestion> stalled_question_;
  GCancellable* close_cancel_ = nullptr;
};

}  // namespace vintrel_lib::shell::gtk
