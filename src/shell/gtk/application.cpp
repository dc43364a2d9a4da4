#include "shell/gtk/application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <asio/post.hpp>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

#include "shell/gtk/webview_window.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

unsigned worker_count() { return std::max(2u, std::min(8u, std::thread::hardware_concurrency())); }

std::shared_ptr<spdlog::logger> app_log() { return logging::get(logging::kApp); }

guint milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<guint>(std::max<std::int64_t>(0, left.count()));
}

// The process ends without waiting for the workers: one of them is stuck, and joining it would
// keep the process alive. What the logs hold is written out first.
[[noreturn]] void end_without_workers(int code) {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  std::_Exit(code);
}

}  // namespace

Application::Application(ShellOptions options)
    : options_(std::move(options)),
      pool_(worker_count()),
      router_(*this, options_.access_check, options_.dispatcher) {}

Application::~Application() { pool_.join(); }

void Application::add_module(std::unique_ptr<Module> module) {
  router_.add_module(*module);
  modules_.push_back(std::move(module));
}

void Application::add_core_module(std::unique_ptr<Module> module) {
  router_.add_module(*module);
  core_modules_.push_back(std::move(module));
}

void Application::configure_windows(std::vector<WindowPlan> windows, std::string origin) {
  options_.windows = std::move(windows);
  options_.origin = std::move(origin);
}

Result<void> Application::build() {
  for (auto& module : modules_) {
    if (auto started = module->initialize(*this); !started) return started;
  }
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  for (const auto& plan : options_.windows) {
    windows_.push_back(std::make_unique<WebviewWindow>(*this, plan));
  }
  return {};
}

void Application::run() {
  run_on_main([this] {
    if (options_.setup) options_.setup(*this);
  });
  g_unix_signal_add(SIGTERM, &Application::on_terminate, this);
  // What the modules started while they initialised (a listener) ends with their exit work; what
  // is handed over from now on is the commands' work, which the end waits for.
  tracking_work_ = true;
  if (!windows_.empty()) gtk_main();
  loop_ended_ = true;
  // Waited for while the logs and the modules are still there to serve the work.
  const auto deadline = closing_ ? close_deadline_ : std::chrono::steady_clock::now() + kCloseBound;
  const bool finished = finish_native_work(work_, deadline);
  if (options_.before_exit) options_.before_exit(*this);
  exit_modules();
  if (!finished) end_without_workers(exit_code_);
  pool_.join();
  std::exit(exit_code_);
}

void Application::request_exit(int code) {
  exit_code_ = code;
  quit_loop();
}

void Application::quit_loop() {
  if (loop_ended_) return;
  loop_ended_ = true;
  gtk_main_quit();
}

// The application has one window: closing it, or being asked to end, closes the application.
void Application::request_close() {
  if (closing_ || loop_ended_) return;
  closing_ = true;
  close_deadline_ = std::chrono::steady_clock::now() + kCloseBound;
  app_log()->info("🚪 APP - Closing: saving the page's changes first");
  close_cancel_ = g_cancellable_new();
  close_timer_ =
      g_timeout_add(milliseconds_until(close_deadline_), &Application::on_close_timeout, this);
  pages_saving_ = windows_.size();
  for (auto& window : windows_) {
    window->save_page(close_cancel_, [this](const std::string& failure) { page_saved(failure); });
  }
  if (pages_saving_ == 0) finish_close();
}

void Application::page_saved(const std::string& failure) {
  if (close_finished_ || pages_saving_ == 0) return;
  if (!failure.empty())
    app_log()->warn("⚠️ APP - The page could not be asked to save: {}", failure);
  if (--pages_saving_ == 0) {
    app_log()->info("✅ APP - The page has saved its changes");
    finish_close();
  }
}

gboolean Application::on_close_timeout(gpointer self) {
  auto* app = static_cast<Application*>(self);
  app->close_timer_ = 0;
  app_log()->warn("⚠️ APP - Closing cut short after {} s: the page had not finished saving",
                  kCloseBound.count());
  app->finish_close();
  return G_SOURCE_REMOVE;
}

gboolean Application::on_terminate(gpointer self) {
  app_log()->info("🛑 APP - SIGTERM received");
  static_cast<Application*>(self)->request_close();
  return G_SOURCE_CONTINUE;
}

// Every call of the page that saves the document has been answered by now; an answer still to
// come from another call finds its window gone and is dropped.
void Application::finish_close() {
  if (loop_ended_ || close_finished_) return;
  close_finished_ = true;
  pages_saving_ = 0;
  if (close_timer_ != 0) g_source_remove(std::exchange(close_timer_, 0));
  g_cancellable_cancel(close_cancel_);
  g_clear_object(&close_cancel_);
  // Each window leaves the list once it is destroyed; the loop ends with the last.
  for (auto& window : windows_) window->destroy();
  if (windows_.empty()) quit_loop();
}

void Application::exit_modules() {
  if (exited_) return;
  exited_ = true;
  for (auto& module : modules_) module->on_exit(*this);
}

void Application::window_closed(WebviewWindow* window) {
  events_.forget_window(window->label());
  std::erase_if(windows_, [&](const auto& w) { return w.get() == window; });
  if (windows_.empty()) quit_loop();
}

Result<void> Application::emit(const std::string& event, const Json& payload) {
  deliver(event, payload, false);
  return {};
}

Result<void> Application::emit_or_keep(const std::string& event, const Json& payload) {
  deliver(event, payload, true);
  return {};
}

// Listeners are looked up on the main thread, where the page subscribes, so an event is either
// delivered to a subscribed page or, when asked for, kept for the next subscription.
void Application::deliver(const std::string& event, const Json& payload, bool keep_unheard) {
  std::optional<Json> keep = keep_unheard ? std::optional<Json>(payload) : std::nullopt;
  run_on_main([this, event, keep = std::move(keep), event_json = to_json_text(event),
               payload_json = to_json_text(payload)]() mutable {
    const auto windows = keep ? events_.windows_listening_or_keep(event, std::move(*keep))
                              : events_.windows_listening(event);
    for (const auto& label : windows) {
      if (auto* window = dynamic_cast<WebviewWindow*>(get_window(label))) {
        window->deliver_event(event_json, payload_json);
      }
    }
  });
}

Window* Application::get_window(const std::string& label) {
  for (auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

void Application::spawn(std::function<void()> task) {
  asio::post(pool_, tracking_work_ ? work_.track(std::move(task)) : std::move(task));
}

void Application::run_on_main(std::function<void()> fn) { main_queue_.post(std::move(fn)); }

}  // namespace vintrel_lib::shell::gtk
