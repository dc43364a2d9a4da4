/*
 * Connects the native logger with the page in both directions. At start it opens the log outputs
 * with a hook that sends native lines to the window as events, unless nobody listens; a "log" call
 * from the page goes the other way, into the "webview" logger, and is answered with null. Two
 * switches translate between the page's level numbers and spdlog's. What initialize opens, on_exit
 * stops.
 */
#include "shell/modules/log_module.hpp"

#include "shell/log_text.hpp"
#include "shell/logging.hpp"
#include "shell/modules/command_table_module.hpp"

namespace vintrel_lib::shell {
namespace {

constexpr const char* kLogEvent = "log://log";

// The page's levels, as its logging calls number them.
int page_level(spdlog::level::level_enum level) {
  // Levels above warn share one number, so critical reaches the page as 5, just like err.
  switch (level) {
    case spdlog::level::trace:
      return 1;
    case spdlog::level::debug:
      return 2;
    case spdlog::level::info:
      return 3;
    case spdlog::level::warn:
      return 4;
    default:
      return 5;
  }
}

spdlog::level::level_enum native_level(int level) {
  // A number outside 1 to 4, such as 0 or 9, is logged as an error rather than dropped.
  switch (level) {
    case 1:
      return spdlog::level::trace;
    case 2:
      return spdlog::level::debug;
    case 3:
      return spdlog::level::info;
    case 4:
      return spdlog::level::warn;
    default:
      return spdlog::level::err;
  }
}

class LogModule : public Module {
 public:
  LogModule(std::filesystem::path folder, std::string product, std::function<bool()> listens)
      : folder_(std::move(folder)), product_(std::move(product)), listens_(std::move(listens)) {}

  const std::string& name() const override { return name_; }

  Result<void> initialize(AppHandle& app) override {
    logging::LogSettings settings;
    settings.folder = folder_;
    settings.product_name = product_;
    // The hook holds a reference to the app, so the app must outlive logging; the listening test
    // is copied.
    settings.on_line = [&app, listens = listens_](const std::string& line,
                                                  spdlog::level::level_enum level) {
      // Asked anew for each line, so listeners may come and go. An empty function counts as
      // listening.
      if (listens && !listens()) return;
      (void)app.emit(kLogEvent, Json{{"message", line}, {"level", page_level(level)}});
    };
    return logging::init_logging(settings);
  }

  bool handle(AppHandle&, const std::string& command, Invocation& call) override {
    if (command != "log") return false;
    auto message = required_arg<std::string>(call, "message");
    if (!message) {
      call.resolve(fail(message.error()));
      return true;
    }
    // The level is optional: missing or not an integer, it becomes 3, info. The message is
    // required.
    const int level = call.args.contains("level") && call.args["level"].is_number_integer()
                          ? call.args["level"].get<int>()
                          : 3;
    // The page's text is passed as an argument, not as the format, so braces in it stay plain
    // text.
    logging::get("webview")->log(native_level(level), "{}", logging::log_text(message.value()));
    call.resolve(Json(nullptr));
    return true;
  }

  void on_exit(AppHandle&) override { logging::stop_logging(); }

 private:
  std::string name_ = "log";
  std::filesystem::path folder_;
  std::string product_;
  std::function<bool()> listens_;
};

}  // namespace

std::unique_ptr<Module> make_log_module(std::filesystem::path folder, std::string product_name,
                                        std::function<bool()> window_listens) {
  return std::make_unique<LogModule>(std::move(folder), std::move(product_name),
                                     std::move(window_listens));
}

}  // namespace vintrel_lib::shell
