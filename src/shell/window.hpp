#pragma once

#include <string>

#include "base/result.hpp"

namespace vintrel_lib::shell {

// A native window as the commands see it. Implemented over GTK in shell/gtk and by fakes in tests.
// Every method is called on the main thread.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Makes the window visible; succeeds without change when it is visible already.
  virtual Result<void> show() = 0;
  // Brings the application to the front and gives the window the keyboard focus, but only when
  // the window is visible and not minimized; otherwise does nothing and succeeds.
  virtual Result<void> set_focus() = 0;
};

}  // namespace vintrel_lib::shell
