#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace vintrel_lib::shell {

// Which page handlers listen to which event, as registered through "plugin:event|listen".
// Emission asks it first, so an event nobody listens to costs nothing. An event that must not be
// lost while no page listens yet (a page still loading, or reloading) is kept here instead, the
// latest one only, and handed to the first handler that subscribes to it.
class EventRegistry {
 public:
  // Registers the handler; gives the payload kept for the event, which is then no longer kept.
  std::optional<Json> listen(const std::string& window, const std::string& event,
                             std::int64_t handler);
  void unlisten(const std::string& window, const std::string& event, std::int64_t handler);
  // Forgets every handler of a window (its page was reloaded or closed).
  void forget_window(const std::string& window);
  // The windows with at least one handler for the event, in registration order.
  std::vector<std::string> windows_listening(const std::string& event) const;
  // As windows_listening; when there are none, keeps the payload in place of one kept before.
  std::vector<std::string> windows_listening_or_keep(const std::string& event, Json payload);

 private:
  struct Entry {
    std::string window;
    std::string event;
    std::int64_t handler;
  };
  std::vector<std::string> listening_locked(const std::string& event) const;

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::map<std::string, Json> kept_;
};

}  // namespace vintrel_lib::shell
