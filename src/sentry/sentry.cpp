#include "sentry/sentry.hpp"

namespace vintrel_lib::sentry {

// Error reporting is not built yet; starting it does nothing.
void init_sentry(shell::AppHandle&) {}

}  // namespace vintrel_lib::sentry
