#pragma once

#include <functional>
#include <string>

#include "base/json.hpp"
#include "base/result.hpp"
#include "shell/managed_state.hpp"
#include "shell/window.hpp"

namespace vintrel_lib::shell {

// What commands and callbacks may ask of the running application. The GTK application implements
// it; tests use a fake. Methods marked "any thread" may be called from worker threads.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Any thread. Serialises the payload as compact JSON and hands it to every listener of the
  // event: the page of every window and native listeners. An event without listeners is dropped.
  virtual Result<void> emit(const std::string& event, const Json& payload) = 0;

  // Any thread. As emit, but when no page listens to the event yet the payload is kept, in place
  // of one kept before, and delivered once to the first handler that subscribes to the event.
  virtual Result<void> emit_or_keep(const std::string& event, const Json& payload) = 0;

  // Main thread. The window with this label, or null.
  virtual Window* get_window(const std::string& label) = 0;

  // Any thread. Runs the task on a worker thread of the async runtime.
  virtual void spawn(std::function<void()> task) = 0;

  // Any thread. Runs the function on the main thread, after everything queued before it.
  virtual void run_on_main(std::function<void()> fn) = 0;

  // Any thread. Values kept by type.
  virtual ManagedState& state() = 0;
};

}  // namespace vintrel_lib::shell
