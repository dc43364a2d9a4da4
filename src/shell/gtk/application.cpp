#include "shell/gtk/application.hpp"

#include <gtk/gtk.h>
#include <asio/post.hpp>

#include <cstdlib>
#include <optional>
#include <thread>

#include "shell/gtk/webview_window.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

unsigned worker_count() { return std::max(2u, std::min(8u, std::thread::hardware_concurrency())); }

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
  if (!windows_.empty()) gtk_main();
  if (options_.before_exit) options_.before_exit(*this);
  exit_modules();
  pool_.join();
  std::exit(exit_code_);
}

void Application::request_exit(int code) {
  exit_code_ = code;
  gtk_main_quit();
}

void Application::exit_modules() {
  if (exited_) return;
  exited_ = true;
  for (auto& module : modules_) module->on_exit(*this);
}

void Application::window_closed(WebviewWindow* window) {
  events_.forget_window(window->label());
  std::erase_if(windows_, [&](const auto& w) { return w.get() == window; });
  if (windows_.empty()) gtk_main_quit();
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

void Application::spawn(std::function<void()> task) { asio::post(pool_, std::move(task)); }

void Application::run_on_main(std::function<void()> fn) { main_queue_.post(std::move(fn)); }

}  // namespace vintrel_lib::shell::gtk
