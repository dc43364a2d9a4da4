#include "shell/gtk/application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <asio/post.hpp>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "shell/gtk/unsaved_question.hpp"
#include "shell/gtk/webview_window.hpp"
#include "shell/log_text.hpp"
#include "shell/logging.hpp"

namespace vintrel_lib::shell::gtk {
namespace {

unsigned worker_count() { return std::max(2u, std::min(8u, std::thread::hardware_concurrency())); }

std::shared_ptr<spdlog::logger> app_log() { return logging::get(logging::kApp); }

// The process ends without waiting for the workers: one of them is stuck, and joining it would
// keep the process alive. What the logs hold is written out first.
[[noreturn]] void end_without_workers(int code) {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  std::_Exit(code);
}

// How often a close looks at how far the saves have got.
constexpr guint kCloseLookMs = 250;

bool has_stage(const std::string& reading, std::string_view stage) {
  return reading.find("\"stage\":\"" + std::string(stage) + "\"") != std::string::npos;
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

void Application::configure_windows(std::vector<WindowPlan> windows, std::string origin,
                                    const AssetTable& assets) {
  options_.windows = std::move(windows);
  options_.origin = std::move(origin);
  options_.assets = &assets;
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
  // A close goes on counting from the last progress it saw, so that a write already stuck is not
  // waited for once more.
  const auto since = closing_ ? last_progress_ : std::chrono::steady_clock::now();
  const bool finished = finish_native_work(work_, options_.native_progress, since);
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
void Application::request_close(bool attended) {
  if (closing_ || loop_ended_) return;
  closing_ = true;
  close_attended_ = attended;
  app_log()->info("🚪 APP - Closing: saving the page's changes first");
  close_cancel_ = g_cancellable_new();
  last_progress_ = page_answered_ = std::chrono::steady_clock::now();
  native_reading_ = options_.native_progress();
  page_reading_.clear();
  page_looking_ = page_asking_ = stall_told_ = false;
  page_outcome_ = {};
  close_watch_ = g_timeout_add(kCloseLookMs, &Application::on_close_watch, this);
  pages_saving_ = windows_.size();
  for (auto& window : windows_) {
    window->save_page(close_cancel_, attended,
                      [this](const std::string& failure, const std::string& outcomes) {
                        page_saved(failure, outcomes);
                      });
  }
  if (pages_saving_ == 0) finish_close();
}

void Application::page_saved(const std::string& failure, const std::string& outcomes) {
  if (close_finished_ || pages_saving_ == 0) return;
  if (!failure.empty()) {
    app_log()->warn("⚠️ APP - The page could not be asked to save: {}",
                    logging::log_text(failure));
  } else {
    page_outcome_ = worse_outcome(page_outcome_, read_page_outcome(outcomes));
  }
  if (--pages_saving_ == 0) conclude_close();
}

void Application::conclude_close() {
  const std::string reason = logging::log_text(page_outcome_.reason);
  switch (page_outcome_.kind) {
    case PageOutcome::Kind::kept:
      app_log()->info(
          "↩️ APP - Closing called off: the user keeps the window, changes unsaved");
      return call_off_close();
    case PageOutcome::Kind::unsaved:
      app_log()->error("❌ APP - Closing without the page's changes: they could not be saved: {}",
                       reason);
      break;
    case PageOutcome::Kind::discarded:
      app_log()->warn(
          "⚠️ APP - Closing without saving, as the user chose: the changes could not be saved: "
          "{}",
          reason);
      break;
    case PageOutcome::Kind::saved:
      app_log()->info("✅ APP - The page has saved its changes");
      break;
    case PageOutcome::Kind::none:
      break;
  }
  finish_close();
}

// The page's reading changes with every step its saves take; while it makes a text, a slice per
// task, its answering at all is the step. A question to the user is no progress, and no stall.
void Application::page_progress(const std::string& reading) {
  page_answered_ = std::chrono::steady_clock::now();
  page_asking_ = has_stage(reading, "asking");
  if (!page_asking_ && (reading != page_reading_ || has_stage(reading, "making"))) {
    last_progress_ = page_answered_;
    stall_told_ = false;
  }
  page_reading_ = reading;
}

gboolean Application::on_close_watch(gpointer self) {
  auto* app = static_cast<Application*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (const auto reading = app->options_.native_progress(); reading != app->native_reading_) {
    app->native_reading_ = reading;
    app->last_progress_ = now;
    app->stall_told_ = false;
  }
  if (!app->page_looking_) {
    for (auto& window : app->windows_) {
      app->page_looking_ = true;
      window->read_save_progress(app->close_cancel_, [app](const std::string& reading) {
        app->page_looking_ = false;
        app->page_progress(reading);
      });
    }
  }
  if (app->page_asking_ || app->stall_told_ || now - app->last_progress_ < kStallBound) {
    return G_SOURCE_CONTINUE;
  }
  const auto seconds = std::chrono::duration<double>(kStallBound).count();
  // Someone is there and the page still answers: they are asked before anything is dropped.
  if (app->close_attended_ && now - app->page_answered_ < kStallBound) {
    app_log()->warn("⏳ APP - Saving has made no progress for {} s: asking the user", seconds);
    app->stall_told_ = true;
    for (auto& window : app->windows_) window->tell_save_stalled();
    return G_SOURCE_CONTINUE;
  }
  if (app->close_attended_ && !app->windows_.empty()) {
    app_log()->warn("⏳ APP - The page has not answered for {} s while saving: asking the user",
                    seconds);
    app->stall_told_ = true;
    app->ask_about_stalled_page();
    return G_SOURCE_CONTINUE;
  }
  app_log()->warn(
      "⚠️ APP - Closing cut short after {} s without progress: the page had not finished "
      "saving",
      seconds);
  app->close_watch_ = 0;
  app->finish_close();
  return G_SOURCE_REMOVE;
}

void Application::ask_about_stalled_page() {
  stalled_question_ = std::make_unique<UnsavedQuestion>(
      windows_.front()->gtk_window(), [this](UnsavedChoice choice) {
        // Let go of on the loop: the dialog is still in its own signal here.
        run_on_main([this, choice] { stalled_page_answered(choice); });
      });
}

void Application::stalled_page_answered(UnsavedChoice choice) {
  if (!stalled_question_) return;
  stalled_question_.reset();
  switch (choice) {
    case UnsavedChoice::retry:
      // Waits another bound for the page to go on.
      last_progress_ = std::chrono::steady_clock::now();
      stall_told_ = false;
      return;
    case UnsavedChoice::keep:
      app_log()->info(
          "↩️ APP - Closing called off: the user keeps the window, changes unsaved");
      return call_off_close();
    case UnsavedChoice::discard:
      app_log()->warn(
          "⚠️ APP - Closing without saving, as the user chose: the changes could not be saved: "
          "the page stopped answering");
      return finish_close();
  }
}

gboolean Application::on_terminate(gpointer self) {
  app_log()->info("🛑 APP - SIGTERM received");
  static_cast<Application*>(self)->request_close(false);
  return G_SOURCE_CONTINUE;
}

// The user keeps the window: the close ends here, and a later one starts afresh.
void Application::call_off_close() {
  stalled_question_.reset();
  closing_ = false;
  pages_saving_ = 0;
  if (close_watch_ != 0) g_source_remove(std::exchange(close_watch_, 0));
  g_cancellable_cancel(close_cancel_);
  g_clear_object(&close_cancel_);
}

// Every call of the page that saves the document has been answered by now; an answer still to
// come from another call finds its window gone and is dropped.
void Application::finish_close() {
  if (loop_ended_ || close_finished_) return;
  close_finished_ = true;
  stalled_question_.reset();
  pages_saving_ = 0;
  if (close_watch_ != 0) g_source_remove(std::exchange(close_watch_, 0));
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
