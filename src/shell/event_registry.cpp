/*
 * Keeps page handlers in registration order and at most one unheard payload per event, all under
 * one mutex. windows_listening_or_keep stores a payload when it finds no listener, and the next
 * listen for that event takes it out.
 */
#include "shell/event_registry.hpp"

#include <algorithm>

namespace vintrel_lib::shell {

std::optional<Json> EventRegistry::listen(const std::string& window, const std::string& event,
                                          std::int64_t handler) {
  std::lock_guard lock(mutex_);
  entries_.push_back({window, event, handler});
  // Extracting removes the payload from the map, so a second handler gets nothing; an event with
  // none kept yields an empty node.
  auto kept = kept_.extract(event);
  if (kept.empty()) return std::nullopt;
  return std::move(kept.mapped());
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
  // Kept payloads stay, so a reloaded page can still receive them.
  std::erase_if(entries_, [&](const Entry& e) { return e.window == window; });
}

std::vector<std::string> EventRegistry::windows_listening(const std::string& event) const {
  std::lock_guard lock(mutex_);
  return listening_locked(event);
}

std::vector<std::string> EventRegistry::windows_listening_or_keep(const std::string& event,
                                                                  Json payload) {
  // One lock spans lookup and keeping; otherwise a listen in between would miss the payload.
  std::lock_guard lock(mutex_);
  auto windows = listening_locked(event);
  if (windows.empty()) kept_.insert_or_assign(event, std::move(payload));
  return windows;
}

// The caller must hold mutex_. A window with two handlers for the event is listed once.
std::vector<std::string> EventRegistry::listening_locked(const std::string& event) const {
  std::vector<std::string> windows;
  for (const auto& e : entries_) {
    if (e.event == event && std::find(windows.begin(), windows.end(), e.window) == windows.end()) {
      windows.push_back(e.window);
    }
  }
  return windows;
}

}  // namespace vintrel_lib::shell
