#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vintrel_lib::shell {

// Which page handlers listen to which event, as registered through "plugin:event|listen".
// Emission asks it first, so an event nobody listens to costs nothing.
class EventRegistry {
 public:
  void listen(const std::string& window, const std::string& event, std::int64_t handler);
  void unlisten(const std::string& window, const std::string& event, std::int64_t handler);
  // Forgets every handler of a window (its page was reloaded or closed).
  void forget_window(const std::string& window);
  // The windows with at least one handler for the event, in registration order.
  std::vector<std::string> windows_listening(const std::string& event) const;

 private:
  struct Entry {
    std::string window;
    std::string event;
    std::int64_t handler;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace vintrel_lib::shell
