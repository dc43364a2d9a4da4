#include "shell/logging.hpp"

#include <spdlog/sinks/dist_sink.h>

#include <mutex>

namespace vintrel_lib::shell::logging {
namespace {

std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_sinks() {
  static auto sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  return sinks;
}

}  // namespace

std::shared_ptr<spdlog::logger> get(const std::string& target) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(target)) return existing;
  auto logger = std::make_shared<spdlog::logger>(target, shared_sinks());
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  spdlog::register_logger(logger);
  return logger;
}

void add_sink(spdlog::sink_ptr sink) { shared_sinks()->add_sink(std::move(sink)); }

void remove_sink(const spdlog::sink_ptr& sink) { shared_sinks()->remove_sink(sink); }

}  // namespace vintrel_lib::shell::logging
