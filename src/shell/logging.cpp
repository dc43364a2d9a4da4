/*
 * Sends the lines of the named loggers to one common set of outputs. Loggers are made on demand
 * around a single distributing sink, and outputs are attached to or taken off that sink, so a
 * logger obtained before start-up gains them without being touched. Start-up builds its whole new
 * set first and then swaps it in under a lock. The record of what it attached is what a later
 * start-up or a stop uses to detach it.
 */
#include "shell/logging.hpp"

#include <glib.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>
#include <system_error>
#include <vector>

namespace vintrel_lib::shell::logging {
namespace {

// Built on first use, so it exists whether a logger or an output asks for it first.
std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_sinks() {
  static auto sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  return sinks;
}

// spdlog's own level names ("warning", lower case) are fixed in the packaged library.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    auto name = level_name(msg.level);
    dest.append(name.data(), name.data() + name.size());
  }
  // A pattern formatter clones its custom flags when it is cloned itself; this flag has no state
  // to carry over.
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelNameFlag>();
  }
};

// Hands each formatted line to a callback (the window's log event).
class CallbackSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit CallbackSink(LineCallback callback)
      : base_sink(make_line_formatter()), callback_(std::move(callback)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buffer;
    formatter_->format(msg, buffer);
    // The formatter has added a line end by now. The loop strips it together with any line breaks
    // that end the message itself.
    std::string line(buffer.data(), buffer.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    callback_(line, msg.level);
  }
  void flush_() override {}

 private:
  LineCallback callback_;
};

// Holds only what init_logging attached. Sinks given to add_sink directly are not listed, so
// replacing or stopping the outputs leaves them in place.
struct Installed {
  std::mutex mutex;
  std::vector<spdlog::sink_ptr> sinks;
};

Installed& installed() {
  static Installed value;
  return value;
}

// Applies the start-up size rule, then opens the file for appending.
Result<spdlog::sink_ptr> open_log_file(const std::filesystem::path& path) {
  std::error_code error;
  bool truncate = false;
  // A missing file sets the error, so a first run skips the rule. A file of exactly 40000 bytes is
  // kept, one of 40001 is begun afresh.
  auto size = std::filesystem::file_size(path, error);
  if (!error && size > kLogFileSizeLimit) {
    // A file that cannot be deleted is emptied instead, so the limit still holds.
    truncate = !std::filesystem::remove(path, error);
  }
  try {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), truncate);
    sink->set_formatter(make_line_formatter());
    return spdlog::sink_ptr(std::move(sink));
  } catch (const spdlog::spdlog_ex& e) {
    return fail("unable to open log file " + path.string() + ": " + e.what());
  }
}

}  // namespace

std::shared_ptr<spdlog::logger> get(const std::string& target) {
  static std::mutex mutex;
  // The lock covers lookup and registration together. Without it two threads could both miss the
  // same target, and registering a name twice throws.
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(target)) return existing;
  auto logger = std::make_shared<spdlog::logger>(target, shared_sinks());
  logger->set_level(spdlog::level::trace);
  // Flushing after each record means the last lines before a crash have already left the program's
  // buffers.
  logger->flush_on(spdlog::level::trace);
  spdlog::register_logger(logger);
  return logger;
}

void add_sink(spdlog::sink_ptr sink) { shared_sinks()->add_sink(std::move(sink)); }

void remove_sink(const spdlog::sink_ptr& sink) { shared_sinks()->remove_sink(sink); }

Result<void> init_logging(const LogSettings& settings) {
  std::error_code error;
  std::filesystem::create_directories(settings.folder, error);
  if (error) {
    return fail("unable to create log folder " + settings.folder.string() + ": " + error.message());
  }

  std::vector<spdlog::sink_ptr> sinks;
  if (settings.to_stdout) {
    auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    out->set_formatter(make_line_formatter());
    sinks.push_back(std::move(out));
  }
  for (const auto& name : {settings.product_name + ".log", std::string("logs.log")}) {
    auto file = open_log_file(settings.folder / name);
    // Returning here drops the sinks opened so far, none of them attached yet, and leaves the
    // earlier outputs working. The size rule may already have emptied the first file.
    if (!file) return Error{file.error()};
    sinks.push_back(std::move(file.value()));
  }
  // An empty callback gets no sink, since calling an empty std::function throws.
  if (settings.on_line) sinks.push_back(std::make_shared<CallbackSink>(settings.on_line));

  auto& state = installed();
  std::lock_guard lock(state.mutex);
  // Old outputs come off before new ones go on, so no line goes to both sets. A line another
  // thread logs in between reaches neither.
  for (const auto& old : state.sinks) remove_sink(old);
  for (const auto& sink : sinks) add_sink(sink);
  state.sinks = std::move(sinks);
  return {};
}

void stop_logging() {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  for (const auto& sink : state.sinks) remove_sink(sink);
  state.sinks.clear();
}

std::filesystem::path default_log_folder(std::string_view identifier) {
  // For "com.vintrel" this gives ~/.local/state/com.vintrel, unless XDG_STATE_HOME names another
  // base.
  return std::filesystem::path(g_get_user_state_dir()) / std::string(identifier);
}

std::unique_ptr<spdlog::formatter> make_line_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  // The flag must be added before the pattern is set, because set_pattern looks up custom flags
  // while it compiles the text.
  formatter->add_flag<LevelNameFlag>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %v");
  return formatter;
}

std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return "TRACE";
    case spdlog::level::debug:
      return "DEBUG";
    case spdlog::level::info:
      return "INFO";
    case spdlog::level::warn:
      return "WARN";
    case spdlog::level::err:
    // Critical records share the ERROR name, so a reader of the lines cannot tell the two apart.
    case spdlog::level::critical:
      return "ERROR";
    default:
      return "OFF";
  }
}

}  // namespace vintrel_lib::shell::logging
