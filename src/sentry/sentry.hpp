#pragma once

#include "shell/app_handle.hpp"

namespace vintrel_lib::sentry {

// Starts native error reporting for this run.
void init_sentry(shell::AppHandle& app);

}  // namespace vintrel_lib::sentry
