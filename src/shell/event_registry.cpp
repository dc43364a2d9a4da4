#include "shell/event_registry.hpp"

#include <algorithm>

namespace vintrel_lib::shell {

void EventRegistry::listen(const std::string& window, const std::string& event,
                           std::int64_t handler) {
  std::lock_guard lock(mutex_);
  entries_.push_back({window, event, handler});
}

void EventRegistry::unlisten(const std::string& window, const std::string& event,
                             std::int64_t handler) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) {
    return e.window == window && e.event == event && e.handler == handler;
  });
}

void EventRegistry::forget_window(const std::string& window) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.window == window; });
}

std::vector<std::string> EventRegistry::windows_listening(const std::string& event) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> windows;
  for (const auto& e : entries_) {
    if (e.event == event && std::find(windows.begin(), windows.end(), e.window) == windows.end()) {
      windows.push_back(e.window);
    }
  }
  return windows;
}

}  // namespace vintrel_lib::shell
