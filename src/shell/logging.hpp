#pragma once

#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vintrel_lib::shell::logging {

// The program's log targets.
inline constexpr const char* kApp = "vintrel_lib::app";
inline constexpr const char* kApplication = "vintrel_lib::commands::application";
inline constexpr const char* kFileOperations = "vintrel_lib::commands::file_operations";
inline constexpr const char* kPrinting = "vintrel_lib::commands::printing";
inline constexpr const char* kUpdater = "vintrel_lib::commands::updater";
inline constexpr const char* kFileHandler = "vintrel_lib::file_handler";
inline constexpr const char* kSentry = "vintrel_lib::sentry";

// The logger of one target. Every logger writes at every level to the shared sinks; before the
// logging module has initialised there are none, so earlier lines reach no log.
std::shared_ptr<spdlog::logger> get(const std::string& target);

// Adds a sink that receives every line of every target from now on (tests use it to capture).
void add_sink(spdlog::sink_ptr sink);
void remove_sink(const spdlog::sink_ptr& sink);

// ---- The log outputs --------------------------------------------------------------------------

// A log file larger than this at start-up is deleted and begun afresh; during a run it grows.
inline constexpr std::uintmax_t kLogFileSizeLimit = 40000;

// Receives each line, without its line end, and the record's level. Called with the sinks locked
// and from whichever thread logged: it must not log itself.
using LineCallback = std::function<void(const std::string& line, spdlog::level::level_enum level)>;

struct LogSettings {
  std::filesystem::path folder;  // created if missing
  std::string product_name;      // names the first file: product_name + ".log"
  bool to_stdout = true;
  LineCallback on_line;  // the window's "log://log" event; may be empty
};

// Opens the outputs (standard output, "<product>.log" and "logs.log" in the folder, the line
// callback) and attaches them to every target. A second call replaces the outputs of the first.
// Fails, attaching nothing, when the folder cannot be created or a file cannot be opened.
Result<void> init_logging(const LogSettings& settings);

// Detaches the outputs that init_logging attached.
void stop_logging();

// The per-user log folder of the application with this identifier.
std::filesystem::path default_log_folder(std::string_view identifier);

// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message" in UTC, ending with a line feed.
std::unique_ptr<spdlog::formatter> make_line_formatter();

// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
std::string_view level_name(spdlog::level::level_enum level);

}  // namespace vintrel_lib::shell::logging
