#pragma once

#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string>

#include "shell/result.hpp"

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

}  // namespace vintrel_lib::shell::logging
