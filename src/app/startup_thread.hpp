#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "config/application_context.hpp"

namespace vintrel_lib::app {

// The context is built on a thread with this stack.
inline constexpr std::size_t kContextStackSize = 8388608;

inline constexpr const char* kThreadFailedMessage = "unable to create thread with 8MiB stack";
inline constexpr const char* kContextFailedMessage = "failed to create the application context";
inline constexpr const char* kBuildFailedMessage =
    "erreur lors de la construction de l'application Vintrel";

// Runs the task on a new thread with the given stack size and waits for it to end. Returns the
// error number when the thread could not be started (the task has not run), else 0.
int run_on_thread_with_stack(std::size_t stack_size, std::function<void()> task);

// Builds the context on a thread with an 8 MiB stack and waits for it. Stops the process when the
// thread cannot start (abort, kThreadFailedMessage on standard error) and when building throws
// (kContextFailedMessage and the cause on standard error, exit status 101).
config::ApplicationContext create_context_on_large_stack(
    const std::function<config::ApplicationContext()>& create = config::create_application_context);

// Stops the process because the application could not be built: kBuildFailedMessage and the
// cause on standard error, then abort.
[[noreturn]] void fail_build(std::string_view cause);

}  // namespace vintrel_lib::app
